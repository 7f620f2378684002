// The expression tree that the reader builds (number nodes and function nodes keyed by the hash of the
// operation's name) and its evaluator, which computes each node's value from the function library.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "expr/uBigDecimal.h"

namespace movarix {

// The operation key of number nodes.
inline constexpr uint32_t NumberOperationHash = 0xF0FEABCD;

// The operation keys of the operators that the reader builds into the tree.
struct TOperatorHashes {
  uint32_t Plus, Minus, Mul, Div, Power;
  uint32_t Less, LessOrEqual, Greater, GreaterOrEqual, Equal;
  uint32_t Not, Fact;
};
const TOperatorHashes& Operators();

// Nodes and numbers live in blocks that never move, so pointers to them stay valid while the tree grows.
template <typename T>
class TBlockArray {
 public:
  T& Add() {
    if (FCount % BlockSize == 0) FBlocks.push_back(std::make_unique<T[]>(BlockSize));
    return FBlocks.back()[FCount++ % BlockSize];
  }
  T& operator[](size_t index) const { return FBlocks[index / BlockSize][index % BlockSize]; }
  size_t Count() const { return FCount; }
  size_t Capacity() const { return FBlocks.size() * BlockSize; }

 private:
  static constexpr size_t BlockSize = 1024;
  std::vector<std::unique_ptr<T[]>> FBlocks;
  size_t FCount = 0;
};

struct TNode {
  uint32_t OperationHash = NumberOperationHash;
  // The position in the tree, 0 for the first node added.
  int32_t Index = 0;
  // The number of a number node (held by the tree), else nullptr.
  const TBigDecimal* Number = nullptr;
  // The arguments in order; an argument may be missing (nullptr), which evaluates to no value.
  boost::container::small_vector<TNode*, 2> Args;
  int32_t ArgCount() const { return static_cast<int32_t>(Args.size()); }
  bool IsNumber() const { return OperationHash == NumberOperationHash; }
};

// Owns all nodes of one expression.
class TExpressionTree {
 public:
  TNode* AddNumberNode(const TBigDecimal& number);
  TNode* AddFunctionNode(uint32_t operationHash, std::initializer_list<TNode*> arguments = {});
  // Appends an argument to a function node.
  void AddFunctionNodeArgument(TNode* functionNode, TNode* argument);

  int32_t NodeCount() const { return static_cast<int32_t>(FNodes.Count()); }
  // The memory the nodes and numbers take, in bytes.
  size_t Size() const;
  TNode* Root() const { return FRoot; }
  TNode* NodeAt(int32_t index) const { return &FNodes[static_cast<size_t>(index)]; }
  void SetRoot(TNode* root) { FRoot = root; }

 private:
  TNode& NewNode();

  TBlockArray<TNode> FNodes;
  TBlockArray<TBigDecimal> FNumbers;
  TNode* FRoot = nullptr;
};

class TExpressionTreeEvaluator {
 public:
  explicit TExpressionTreeEvaluator(std::unique_ptr<TExpressionTree> tree);

  const TExpressionTree& Tree() const { return *FTree; }
  TVector EvaluateRoot();
  // The value of a node: no value for no node, the number of a number node, else the result of the
  // operation on the arguments' values. An operation without a fitting library entry gives no value; a
  // result that is not a number raises EInvalidOp. An operation computed before on equal argument values
  // gives that result again.
  TVector Evaluate(const TNode* node);

 private:
  struct TKeptResult {
    uint32_t OperationHash;
    std::vector<TVector> Arguments;
    TVector Result;
  };

  TVector Compute(const TNode& node, std::span<const TVector> arguments);
  // Pushes the value of a number node or a missing argument; false for a function node.
  bool PushLeafValue(const TNode* node);

  std::unique_ptr<TExpressionTree> FTree;
  // The results of this evaluator by the hash of their operation and argument values. The plain arithmetic
  // and comparisons are left out: computing them again gives the same value at less cost than a lookup.
  std::unordered_multimap<size_t, TKeptResult> FKeptResults;
  // The walk keeps its own stacks, so long chains of operators cannot exhaust the thread's stack.
  std::vector<std::pair<const TNode*, size_t>> FWalk;  // node and its next argument
  std::vector<TVector> FValueStack;                    // the values of arguments computed so far
};

}  // namespace movarix
