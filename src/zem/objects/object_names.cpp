#include "zem/objects/object_names.h"

#include "types/values/ZEMfunctions.h"
#include "zem/objects/interned_names.h"

orbel::MethodName::MethodName(const char* lastingText)
    : text(*ZEMinternName(lastingText)), hash(ZEMhash(text)) {}

const orbel::ObjectNames& orbel::objectNames() {
  static const ObjectNames& names = *new ObjectNames;
  return names;
}

void initObjectNames() { orbel::objectNames(); }
