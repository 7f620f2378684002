#include "expr/uExpressionTree.h"

#include "expr/uFunctionLibrary.h"

namespace movarix {

namespace {

size_t CombineHash(size_t seed, size_t value) {
  return seed ^ (value + 0x9E3779B97F4A7C15u + (seed << 6) + (seed >> 2));
}

size_t CallHash(uint32_t operationHash, const std::vector<TVector>& arguments) {
  size_t hash = CombineHash(operationHash, arguments.size());
  for (const TVector& value : arguments) {
    hash = CombineHash(hash, value.size());
    for (const TBigDecimal& x : value)
      hash = CombineHash(hash, BigDecimalHash(x));
  }
  return hash;
}

}  // namespace

TNode& TExpressionTree::NewNode() {
  if (FNodeCount % NodeBlockSize == 0) FBlocks.push_back(std::make_unique<TNode[]>(NodeBlockSize));
  TNode& node = FBlocks.back()[static_cast<size_t>(FNodeCount % NodeBlockSize)];
  node.Index = FNodeCount++;
  return node;
}

TNode* TExpressionTree::AddNumberNode(const TBigDecimal& number) {
  TNode& node = NewNode();
  node.Number = number;
  return &node;
}

TNode* TExpressionTree::AddFunctionNode(uint32_t operationHash, std::vector<TNode*> arguments) {
  TNode& node = NewNode();
  node.OperationHash = operationHash;
  node.Args = std::move(arguments);
  return &node;
}

void TExpressionTree::AddFunctionNodeArgument(TNode* functionNode, TNode* argument) {
  functionNode->Args.push_back(argument);
}

size_t TExpressionTree::Size() const {
  size_t size = sizeof(TExpressionTree) + FBlocks.size() * NodeBlockSize * sizeof(TNode);
  for (int32_t i = 0; i < FNodeCount; ++i)
    size += NodeAt(i)->Args.capacity() * sizeof(TNode*);
  return size;
}

TExpressionTreeEvaluator::TExpressionTreeEvaluator(std::unique_ptr<TExpressionTree> tree)
    : FTree(tree ? std::move(tree) : std::make_unique<TExpressionTree>()) {
  const auto count = static_cast<size_t>(FTree->NodeCount());
  FValues.resize(count);
  FComputed.resize(count);
  size_t capacity = 16;
  while (capacity < 2 * count)
    capacity *= 2;
  FResultTable.resize(capacity);
}

TVector TExpressionTreeEvaluator::EvaluateRoot() {
  return Evaluate(FTree->Root());
}

TVector TExpressionTreeEvaluator::Evaluate(const TNode* node) {
  if (!node) return {};
  if (node->IsNumber()) return {node->Number};
  // Long chains of operators make deep trees: the walk keeps its own stack.
  std::vector<std::pair<const TNode*, size_t>> stack;
  if (!IsComputed(node)) stack.emplace_back(node, 0);
  while (!stack.empty()) {
    auto& [current, next] = stack.back();
    if (next < current->Args.size()) {
      const TNode* argument = current->Args[next++];
      if (argument && !argument->IsNumber() && !IsComputed(argument)) stack.emplace_back(argument, 0);
      continue;
    }
    Compute(current);
    stack.pop_back();
  }
  return FValues[static_cast<size_t>(node->Index)];
}

bool TExpressionTreeEvaluator::HasValue(const TNode* argument, const TVector& value) const {
  if (!argument) return value.empty();
  if (argument->IsNumber()) return value.size() == 1 && value.front() == argument->Number;
  return FValues[static_cast<size_t>(argument->Index)] == value;
}

void TExpressionTreeEvaluator::Compute(const TNode* node) {
  FArguments.clear();
  for (const TNode* argument : node->Args) {
    if (!argument)
      FArguments.emplace_back();
    else if (argument->IsNumber())
      FArguments.push_back({argument->Number});
    else
      FArguments.push_back(FValues[static_cast<size_t>(argument->Index)]);
  }
  const size_t index = static_cast<size_t>(node->Index);
  const size_t hash = CallHash(node->OperationHash, FArguments);
  const size_t mask = FResultTable.size() - 1;
  size_t slot = hash & mask;
  for (; FResultTable[slot].second != 0; slot = (slot + 1) & mask) {
    if (FResultTable[slot].first != hash) continue;
    const TNode* other = FTree->NodeAt(FResultTable[slot].second - 1);
    if (other->OperationHash != node->OperationHash || other->Args.size() != FArguments.size()) continue;
    bool same = true;
    for (size_t i = 0; i < FArguments.size() && same; ++i)
      same = HasValue(other->Args[i], FArguments[i]);
    if (!same) continue;
    FValues[index] = FValues[static_cast<size_t>(other->Index)];
    FComputed[index] = true;
    return;
  }
  TVector result;
  if (const TFunction* function =
          Functions().Find(node->OperationHash, static_cast<int32_t>(FArguments.size()))) {
    result = CallFunction(*function, FArguments);
    for (const TBigDecimal& x : result)
      if (boost::multiprecision::isnan(x)) throw EInvalidOp("Invalid argument of " + function->Name + ".");
  }
  FValues[index] = std::move(result);
  FComputed[index] = true;
  FResultTable[slot] = {hash, static_cast<uint32_t>(index + 1)};
}

}  // namespace movarix
