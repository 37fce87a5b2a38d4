#include "zem/objects/ZEMinvocationData.h"

#include <memory>
#include <new>

#include "zem/objects/BlockCache.h"
#include "zem/objects/InstanceLayout.h"

namespace {

/// The locals of a frame take whole cache lines of their own. The frames of threads that run on different
/// kernel threads at once are often made one after another on one of them, and a method that writes its
/// locals in a loop would otherwise slow down every other that shares a line with them.
constexpr std::align_val_t kCellsAlignment{64};

void* newCells(size_t count) {
  const auto line = static_cast<size_t>(kCellsAlignment);
  void* const block = ::operator new((count * sizeof(ZEMtype) + line - 1) / line * line, kCellsAlignment);
  std::uninitialized_default_construct_n(static_cast<ZEMtype*>(block), count);
  return block;
}

/// For kept cells, which hold nil values only and so have nothing to destroy.
void deleteCells(void* cells) { ::operator delete(cells, kCellsAlignment); }

/// Frames of fewer cells are kept for reuse; each class holds frames of one count of cells.
constexpr size_t kKeptCellCounts = 64;
using KeptFrames = orbel::BlockCache<kKeptCellCounts, deleteCells>;

size_t cellCount(const ZEMinvocationData* alternative) { return alternative->stackSize / sizeof(ZEMtype); }

}  // namespace

ZEMinvocationData::ZEMinvocationData(const ZEMmethodDefinition& definition)
    : signature(definition.signature),
      anyMask(definition.anyMask),
      stackSize(definition.stackSize),
      invocationMode(definition.invocationMode),
      entry(definition.entry),
      allocateFrame(definition.allocateFrame),
      freeFrame(definition.freeFrame),
      frameDescription(definition.frameDescription) {}

ZEMinvocationData::ZEMinvocationData(const ZEMinvocationData& other)
    : signature(other.signature),
      anyMask(other.anyMask),
      stackSize(other.stackSize),
      invocationMode(other.invocationMode),
      entry(other.entry),
      allocateFrame(other.allocateFrame),
      freeFrame(other.freeFrame),
      localVariables(other.localVariables),
      constants(other.constants),
      globals(other.globals) {
  if (invocationMode == ZEM_INVOKE_QAL2_INTERPRET && entry.code) entry.code = new ZEMtype(*other.entry.code);
}

ZEMinvocationData::~ZEMinvocationData() {
  if (invocationMode == ZEM_INVOKE_QAL2_INTERPRET) delete entry.code;
}

int32_t ZEMinvocationData::setFrameDescription(const ZEMinstanceVarDescr* description) {
  frameDescription = description;
  return 0;
}

int32_t ZEMinvocationData::setVariableDescriptions(const ZEMarray& triples) {
  const std::optional<ZEMarray> attributes = orbel::attributesOf(triples);
  if (!attributes) return -1;
  localVariables = *attributes;
  return static_cast<int32_t>(localVariables.size());
}

void* defaultAllocateFrame(const ZEMinvocationData* alternative) {
  const size_t count = cellCount(alternative);
  if (void* kept = KeptFrames::take(count)) return kept;
  return newCells(count);
}

// A kept frame holds nil values only, as a new one does.
void defaultFreeFrame(const ZEMinvocationData* alternative, void* frame) {
  const size_t count = cellCount(alternative);
  auto* const cells = static_cast<ZEMtype*>(frame);
  if (KeptFrames::keeps(count)) {
    for (ZEMtype* cell = cells; cell != cells + count; ++cell) {
      if (orbel::kSelfContainedKinds.contains(cell->type)) {
        cell->value.ui64 = 0;
        cell->type = ZEM_NIL;
      } else {
        cell->releaseValue();
      }
    }
    if (KeptFrames::keep(count, cells)) return;
  }
  std::destroy_n(cells, count);
  deleteCells(cells);
}
