#include "zem/interpreter/owning_locals.h"

#include <unordered_set>

#include "types/values/ZEMmanifests.h"
#include "zem/objects/ZEMinvocationData.h"

namespace orbel {
namespace {

/// Kinds whose default value, which INIT_AS_TYPE gives, is plain: nil for the others.
constexpr TagSet kPlainDefaults = kSelfContainedKinds | TagSet(ZEM_OID, ZEM_NLM, ZEM_POINTER, ZEM_ANY);

/// The passes after which a method whose locals still change is taken to have them all owning.
constexpr int kMostPasses = 16;

class Reading {
 public:
  Reading(const std::vector<Origin>& instructions, const ZEMinvocationData& method)
      : instructions_(instructions), method_(method), owning_(method.stackSize / sizeof(ZEMtype), false) {
    for (const Origin& origin : instructions) {
      const DecodedInstruction& decoded = origin.decoded;
      if (decoded.instruction == nullptr) continue;
      for (size_t i = 0; i < decoded.operands.size(); ++i) {
        if (decoded.role(i) == OperandRole::Target) jumpTargets_.insert(decoded.operands[i]);
      }
    }
  }

  std::vector<uint32_t> owning() {
    bool settled = false;
    for (int pass = 0; pass < kMostPasses && !settled; ++pass) settled = !onePass();
    std::vector<uint32_t> offsets;
    for (size_t local = 0; local < owning_.size(); ++local) {
      if (!settled || owning_[local]) offsets.push_back(static_cast<uint32_t>(local * sizeof(ZEMtype)));
    }
    return offsets;
  }

 private:
  /// Whether any local became owning.
  bool onePass() {
    changed_ = false;
    checked_.clear();
    const DecodedInstruction* before = nullptr;
    for (const Origin& origin : instructions_) {
      const DecodedInstruction& decoded = origin.decoded;
      const bool straight = before != nullptr && before->instruction != nullptr &&
                            before->nextPosition() == decoded.position &&
                            !jumpTargets_.contains(decoded.position);
      if (!straight) checked_.clear();
      before = &decoded;
      if (decoded.instruction != nullptr) read(decoded);
    }
    return changed_;
  }

  void read(const DecodedInstruction& decoded) {
    const Opcode opcode = decoded.opcode();
    const std::vector<uint32_t>& words = decoded.operands;
    if (opcode == Opcode::TypeCheck) {
      if (kScalarKinds.contains(words[1])) checked_.insert(words[0]);
      return;
    }
    bool plain = false;
    if (opcode == Opcode::InitAsType) {
      plain = kPlainDefaults.contains(words[1]);
    } else if (opcode == Opcode::Store || opcode == Opcode::UMinus) {
      plain = isPlain(words[1]) && (opcode == Opcode::Store || isPlain(words[0]));
    } else if (isBinaryArithmetic(opcode)) {
      plain = isPlain(words[1]) && isPlain(words[2]);
    } else if (isComparison(opcode) || opcode == Opcode::LogicalNot) {
      plain = true;
    } else if (isCompoundAssignment(opcode)) {
      plain = isPlain(words[0]) && isPlain(words[1]);
    }
    // A register or a global that is written may change what others show, as argv does the arguments;
    // and what other instructions do to them is not followed.
    bool keepsValues = plain || opcode == Opcode::DebugLine || opcode == Opcode::DebugFile;
    for (size_t i = 0; i < words.size(); ++i) {
      if (!decoded.writes(i)) continue;
      const bool destination = i == 0 && decoded.role(i) == OperandRole::Destination;
      if (!(plain && destination)) mayOwn(words[i]);
      keepsValues = keepsValues && Operand{words[i]}.kind() == OperandKind::Local;
    }
    if (!keepsValues) checked_.clear();
  }

  bool isPlain(uint32_t word) const {
    const Operand operand{word};
    switch (operand.kind()) {
      case OperandKind::Local:
        return operand.index() < owning_.size() && !owning_[operand.index()];
      case OperandKind::Constant:
        return kSelfContainedKinds.contains(method_.constants[operand.index()].type);
      default:
        return checked_.contains(word);
    }
  }

  void mayOwn(uint32_t word) {
    const Operand operand{word};
    if (operand.kind() != OperandKind::Local || operand.index() >= owning_.size()) return;
    if (!owning_[operand.index()]) changed_ = true;
    owning_[operand.index()] = true;
  }

  const std::vector<Origin>& instructions_;
  const ZEMinvocationData& method_;
  std::vector<bool> owning_;
  std::unordered_set<uint32_t> jumpTargets_;
  std::unordered_set<uint32_t> checked_;  ///< operand words that hold a plain number here
  bool changed_ = false;
};

}  // namespace

std::vector<uint32_t> localsThatMayOwn(const std::vector<Origin>& instructions,
                                       const ZEMinvocationData& method) {
  return Reading(instructions, method).owning();
}

}  // namespace orbel
