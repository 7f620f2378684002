// The expression tree that the reader builds (number nodes and function nodes keyed by the hash of the
// operation's name) and its evaluator, which computes each node's value from the function library.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "expr/uBigDecimal.h"

namespace movarix {

// The operation key of number nodes.
inline constexpr uint32_t NumberOperationHash = 0xF0FEABCD;

struct TNode {
  uint32_t OperationHash = NumberOperationHash;
  TBigDecimal Number;
  // The arguments in order; an argument may be missing (nullptr), which evaluates to no value.
  std::vector<TNode*> Args;
  // The position in the tree, 0 for the first node added.
  int32_t Index = 0;
  int32_t ArgCount() const { return static_cast<int32_t>(Args.size()); }
  bool IsNumber() const { return OperationHash == NumberOperationHash; }
};

// Owns all nodes of one expression.
class TExpressionTree {
 public:
  TNode* AddNumberNode(const TBigDecimal& number);
  TNode* AddFunctionNode(uint32_t operationHash, std::vector<TNode*> arguments = {});
  // Appends an argument to a function node.
  void AddFunctionNodeArgument(TNode* functionNode, TNode* argument);

  int32_t NodeCount() const { return FNodeCount; }
  // The memory the nodes take, in bytes.
  size_t Size() const;
  TNode* Root() const { return FRoot; }
  TNode* NodeAt(int32_t index) const {
    return &FBlocks[static_cast<size_t>(index / NodeBlockSize)][static_cast<size_t>(index % NodeBlockSize)];
  }
  void SetRoot(TNode* root) { FRoot = root; }

 private:
  static constexpr int32_t NodeBlockSize = 1024;
  TNode& NewNode();

  // Nodes live in blocks that never move, so node pointers stay valid.
  std::vector<std::unique_ptr<TNode[]>> FBlocks;
  int32_t FNodeCount = 0;
  TNode* FRoot = nullptr;
};

class TExpressionTreeEvaluator {
 public:
  explicit TExpressionTreeEvaluator(std::unique_ptr<TExpressionTree> tree);

  const TExpressionTree& Tree() const { return *FTree; }
  TVector EvaluateRoot();
  // The value of a node: no value for no node, the number of a number node, else the result of the
  // operation on the arguments' values. An operation without a fitting library entry gives no value; a
  // result that is not a number raises EInvalidOp. A node whose operation and argument values equal those
  // of a node computed before takes that node's result.
  TVector Evaluate(const TNode* node);

 private:
  void Compute(const TNode* node);
  bool HasValue(const TNode* argument, const TVector& value) const;
  bool IsComputed(const TNode* node) const { return FComputed[static_cast<size_t>(node->Index)]; }

  std::unique_ptr<TExpressionTree> FTree;
  // The value of every function node computed so far, by node index.
  std::vector<TVector> FValues;
  std::vector<bool> FComputed;
  // Computed nodes by the hash of their operation and argument values (open addressing; index + 1, 0 free).
  std::vector<std::pair<size_t, uint32_t>> FResultTable;
  std::vector<TVector> FArguments;  // the arguments of the node being computed
};

}  // namespace movarix
