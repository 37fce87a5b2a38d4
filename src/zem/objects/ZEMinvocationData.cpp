#include "zem/objects/ZEMinvocationData.h"

#include "zem/objects/InstanceLayout.h"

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
  return new ZEMtype[alternative->stackSize / sizeof(ZEMtype)];
}

void defaultFreeFrame(const ZEMinvocationData*, void* frame) { delete[] static_cast<ZEMtype*>(frame); }
