#include "zem/boot/module_list.h"

const initFP moduleList[] = {nullptr};
const char* moduleFiles[] = {nullptr};
