#include "compiler/tree/propagate_copies.h"

#include <iostream>
#include <unordered_map>

using namespace orbel;

namespace {

bool endsSegment(const Step& step) {
  return step.boundary || step.kind == StepKind::CallMethod || step.kind == StepKind::Send;
}

/// Whether the step changes its first source: a container's elements, or a set's cursor.
bool changesFirstSource(const Step& step) {
  return step.opcode == Opcode::ElementRefForWrite || step.kind == StepKind::ResetIterator ||
         step.kind == StepKind::NextMember;
}

bool canStandFor(const Symbol& source, const Symbol& destination) {
  const bool stable =
      source.typeModifier == TypeModifier::LocalVariable || source.typeModifier == TypeModifier::Constant;
  const bool sameKind =
      source.declaredType == destination.declaredType && source.guarantee() == KindGuarantee::Exact;
  return stable && sameKind && destination.typeModifier == TypeModifier::LocalVariable &&
         !destination.isElementReference();
}

/// The copies that hold at one step. Nothing is ever removed: a copy lapses when a clock passes it.
class Copies {
 public:
  Symbol* originalOf(Symbol* cell) {
    const Cell& known = cells_[cell];
    const bool holds =
        known.original && known.changed > segmentStart_ && known.changed > cells_[known.original].changed;
    return holds ? known.original : cell;
  }

  void noteChange(const Symbol* cell, Symbol* original = nullptr) { cells_[cell] = {original, ++clock_}; }
  void startSegment() { segmentStart_ = clock_; }

 private:
  struct Cell {
    Symbol* original = nullptr;
    size_t changed = 0;
  };

  std::unordered_map<const Symbol*, Cell> cells_;
  size_t clock_ = 0;
  size_t segmentStart_ = 0;
};

}  // namespace

void optimizeExpression(Steps& steps) {
  Copies copies;
  for (Step& step : steps) {
    const size_t firstRead = changesFirstSource(step) ? 1 : 0;
    for (size_t i = firstRead; i < step.sources.size(); ++i)
      step.sources[i] = copies.originalOf(step.sources[i]);
    if (firstRead == 1) copies.noteChange(step.sources[0]);

    if (step.destination) {
      const bool isStore = step.opcode == Opcode::Store;
      if (isStore && (step.destination->declaredType & kVolatileBit) != 0)
        std::cerr << "result variable is volatile\n";
      const bool isCopy = isStore && canStandFor(*step.sources[0], *step.destination);
      copies.noteChange(step.destination, isCopy ? step.sources[0] : nullptr);
    }
    if (endsSegment(step)) copies.startSegment();
  }
}
