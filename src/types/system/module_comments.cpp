#include "types/system/module_comments.h"

#include <array>
#include <iostream>

#include "utils/logging/log.h"

namespace {

constexpr int kMaxComments = 64;

constinit std::array<const char*, kMaxComments> comments{};
constinit int commentCount = 0;

}  // namespace

void ZEMnoteModuleComment(const char* comment) {
  if (commentCount < kMaxComments) {
    comments[commentCount++] = comment;
    return;
  }
  ORBEL_LOG(appErr, kLogWarning, "ZEMnoteModuleComment:  too many module comments, MAX=", kMaxComments,
            " comment=\"", comment, "\"");
}

void ZEMprintModuleComments() {
  for (int i = 0; i < commentCount; ++i) std::cerr << comments[i] << std::endl;
}
