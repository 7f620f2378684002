/*
 * Builds expression trees in block storage and evaluates them without recursion. Evaluate walks
 * depth-first with an explicit stack of node and next-argument pairs, pushing the value of each
 * leaf onto a value stack. When all of a node's arguments are done, their values are the top
 * Args.size() entries, and Compute turns them into one result that replaces them. Compute looks up
 * the library routine by hash and argument count. It keeps every result except plain arithmetic in
 * FKeptResults, keyed by operation and argument values, and these kept results survive across
 * Evaluate calls on the same evaluator.
 */
#include "expr/uExpressionTree.h"

#include <algorithm>
#include <array>

#include "expr/uFunctionLibrary.h"

namespace movarix {

namespace {

// Mixes value into seed. The order in which values are combined changes the result.
size_t CombineHash(size_t seed, size_t value) {
  return seed ^ (value + 0x9E3779B97F4A7C15u + (seed << 6) + (seed >> 2));
}

// Each argument's size is mixed in as well, so splitting the same numbers differently among the
// arguments changes the input to the hash.
size_t CallHash(uint32_t operationHash, std::span<const TVector> arguments) {
  size_t hash = CombineHash(operationHash, arguments.size());
  for (const TVector& value : arguments) {
    hash = CombineHash(hash, value.size());
    for (const TBigDecimal& x : value)
      hash = CombineHash(hash, BigDecimalHash(x));
  }
  return hash;
}

// The operators whose results are not kept for reuse.
bool IsPlainArithmetic(uint32_t operationHash) {
  // The array is a static built on the first call from the hashes held in Operators().
  const TOperatorHashes& o = Operators();
  static const std::array<uint32_t, 10> plain = {
      o.Plus, o.Minus, o.Mul, o.Div, o.Less, o.LessOrEqual, o.Greater, o.GreaterOrEqual, o.Equal, o.Not};
  return std::ranges::find(plain, operationHash) != plain.end();
}

}  // namespace

const TOperatorHashes& Operators() {
  static const TOperatorHashes hashes{.Plus = OperationHashOf("Plus"),
                                      .Minus = OperationHashOf("Minus"),
                                      .Mul = OperationHashOf("Mul"),
                                      .Div = OperationHashOf("Div"),
                                      .Power = OperationHashOf("Power"),
                                      .Less = OperationHashOf("Less"),
                                      .LessOrEqual = OperationHashOf("LessOrEqual"),
                                      .Greater = OperationHashOf("Greater"),
                                      .GreaterOrEqual = OperationHashOf("GreaterOrEqual"),
                                      .Equal = OperationHashOf("Equal"),
                                      .Not = OperationHashOf("not"),
                                      .Fact = OperationHashOf("fact")};
  return hashes;
}

TNode& TExpressionTree::NewNode() {
  TNode& node = FNodes.Add();
  // Index equals the node's position in FNodes, so NodeAt(node.Index) returns this same node.
  node.Index = static_cast<int32_t>(FNodes.Count() - 1);
  return node;
}

TNode* TExpressionTree::AddNumberNode(const TBigDecimal& number) {
  TNode& node = NewNode();
  // The number is held in FNumbers, whose blocks never move, so node.Number stays valid as more
  // numbers are added.
  TBigDecimal& stored = FNumbers.Add();
  stored = number;
  node.Number = &stored;
  return &node;
}

TNode* TExpressionTree::AddFunctionNode(uint32_t operationHash, std::initializer_list<TNode*> arguments) {
  TNode& node = NewNode();
  node.OperationHash = operationHash;
  // Arguments may be nullptr; Evaluate turns each missing argument into an empty value.
  node.Args.assign(arguments.begin(), arguments.end());
  return &node;
}

void TExpressionTree::AddFunctionNodeArgument(TNode* functionNode, TNode* argument) {
  functionNode->Args.push_back(argument);
}

size_t TExpressionTree::Size() const {
  size_t size =
      sizeof(TExpressionTree) + FNodes.Capacity() * sizeof(TNode) + FNumbers.Capacity() * sizeof(TBigDecimal);
  // small_vector stores up to static_capacity pointers inside TNode itself, which sizeof(TNode)
  // already counts. Only argument lists that have spilled to the heap add their capacity here.
  for (int32_t i = 0; i < NodeCount(); ++i)
    if (NodeAt(i)->Args.capacity() > NodeAt(i)->Args.static_capacity)
      size += NodeAt(i)->Args.capacity() * sizeof(TNode*);
  return size;
}

TExpressionTreeEvaluator::TExpressionTreeEvaluator(std::unique_ptr<TExpressionTree> tree)
    : FTree(tree ? std::move(tree) : std::make_unique<TExpressionTree>()) {}

TVector TExpressionTreeEvaluator::EvaluateRoot() {
  return Evaluate(FTree->Root());
}

bool TExpressionTreeEvaluator::PushLeafValue(const TNode* node) {
  if (!node) {
    // A missing argument still occupies one slot on the value stack, which keeps the count of
    // values per node correct.
    FValueStack.emplace_back();
    return true;
  }
  if (!node->IsNumber()) return false;
  FValueStack.push_back({*node->Number});
  return true;
}

TVector TExpressionTreeEvaluator::Evaluate(const TNode* node) {
  FWalk.clear();
  FValueStack.clear();
  // A root that is a leaf leaves FWalk empty, and its value is then the only entry on the stack.
  if (!PushLeafValue(node)) FWalk.emplace_back(node, 0);
  while (!FWalk.empty()) {
    const auto [current, next] = FWalk.back();
    if (next < current->Args.size()) {
      // The counter is advanced through back() before emplace_back, because emplace_back may
      // reallocate FWalk. The binding above holds copies, not references.
      ++FWalk.back().second;
      const TNode* argument = current->Args[next];
      if (!PushLeafValue(argument)) FWalk.emplace_back(argument, 0);
      continue;
    }
    // Every argument pushed exactly one value, so this node's values are the top entries. Example:
    // for plus(1, mul(2, 3)) the stack goes [1], then [1, 2, 3], then [1, 6], then [7].
    const size_t first = FValueStack.size() - current->Args.size();
    TVector result = Compute(*current, std::span<const TVector>(FValueStack).subspan(first));
    FValueStack.erase(FValueStack.begin() + static_cast<ptrdiff_t>(first), FValueStack.end());
    FValueStack.push_back(std::move(result));
    FWalk.pop_back();
  }
  TVector result = std::move(FValueStack.back());
  FValueStack.clear();
  return result;
}

TVector TExpressionTreeEvaluator::Compute(const TNode& node, std::span<const TVector> arguments) {
  // Results of the operators listed in IsPlainArithmetic are neither looked up nor stored.
  const bool keep = !IsPlainArithmetic(node.OperationHash);
  const size_t hash = keep ? CallHash(node.OperationHash, arguments) : 0;
  if (keep) {
    // Entries that share a hash are told apart by comparing the operation and every argument
    // value.
    const auto [begin, end] = FKeptResults.equal_range(hash);
    for (auto kept = begin; kept != end; ++kept)
      if (kept->second.OperationHash == node.OperationHash &&
          std::ranges::equal(kept->second.Arguments, arguments))
        return kept->second.Result;
  }
  TVector result;
  // Find prefers an entry with the exact argument count. When nothing fits, the result stays
  // empty, and that empty result is still kept.
  if (const TFunction* function =
          Functions().Find(node.OperationHash, static_cast<int32_t>(arguments.size()))) {
    result = CallFunction(*function, arguments);
    for (const TBigDecimal& x : result)
      if (boost::multiprecision::isnan(x)) throw EInvalidOp("Invalid argument of " + function->Name + ".");
  }
  if (keep)
    FKeptResults.emplace(hash, TKeptResult{node.OperationHash, {arguments.begin(), arguments.end()}, result});
  return result;
}

}  // namespace movarix
