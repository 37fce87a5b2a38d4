#pragma once

#include <iosfwd>
#include <map>
#include <set>
#include <vector>

#include "compiler/emit/CppText.h"
#include "compiler/tree/Step.h"

namespace orbel {

/// Writes the statements of a method's or a function's C++ function, one step at a time. A method runs
/// inside a switch on the position at which its thread resumes: every boundary is a case, and every
/// call, method call and send ends the slice and resumes at a case of its own.
class CppCodeWriter {
 public:
  CppCodeWriter(std::ostream& out, CppNames& names) : out_(out), names_(names) {}

  /// Writes the switch on `position`, which holds the body. Within a function block a return sets its
  /// result, and nothing may end the slice.
  void writeBody(const Steps& body, bool inFunction, const std::string& position);

  /// Whether a method's body can also run as a direct function (ZEMruntime.h): nothing in it can suspend
  /// the thread, no call but a method call ends a slice, and of the registers that belong to its own frame
  /// it reads only its first `arguments` arguments.
  static bool canRunDirectly(const Steps& body, uint32_t arguments);

  /// What a direct function is written with.
  struct Direct {
    std::string frame;     ///< the storage class of the method's frame, which it holds as `frame`
    std::string classKey;  ///< names the direct functions of its class, with a method's name after it
    uint32_t arguments;    ///< its cells a0, a1, ...
    /// Of each argument, the plain number kind that it takes as a C++ number, or ZEM_NIL for a value cell.
    std::vector<uint32_t> kinds;
  };
  /// The plain number kinds in which a direct function can take its arguments, as Direct::kinds: those
  /// declared of such a kind that the code does not store into.
  static std::vector<uint32_t> directArgumentKinds(const Scope& method, const Steps& body,
                                                   uint32_t arguments);
  /// The C++ type of a number of the plain kind, or null for any other kind.
  static const char* plainTypeOfKind(uint32_t tag);
  /// Writes the body as the statements of the direct function, whose calls of direct functions go
  /// straight on, and whose other calls give the thread back its frames.
  void writeDirectBody(const Steps& body, const Direct& direct);

  /// The temporaries of a body that live in C++ locals, so that their cells in the frame go unused.
  const std::set<const Symbol*>& sliceLocalsOf(const Steps& body) {
    findSliceLocals(body);
    return sliceLocals_;
  }

  /// Whether the code stores into argument `index`, or into what it holds.
  static bool changesArgument(const Steps& body, uint32_t index);

  /// The statements that give the cells of a resumable method's frame the numbers that its slice keeps in C++
  /// locals, for the code that returns after the body.
  std::string keptCells();

  /// The C++ type in which the code of the latest body keeps the symbol as a plain number, or null: it must
  /// hold exactly one kind of number whose values own nothing.
  const char* plainType(const Symbol& symbol) const;

  /// The cells of a body that its code keeps as plain C++ numbers rather than as value cells: the
  /// temporaries that live in C++ locals, the numbers of a resumable method's frame, which only its slices
  /// see, and in a function block, whose frame no one else sees, its variables and temporaries. Each is
  /// declared of its plainType.
  const std::set<const Symbol*>& plainNumbersOf(const Steps& body, bool inFunction) {
    findSliceLocals(body);
    findPlainNumbers(body, inFunction);
    return plainNumbers_;
  }

 private:
  void writeStep(const Step& step);
  void writeOperation(const Step& step);
  void writeCall(const Step& step);
  /// Plain C++ for an operation whose cells all hold int32, or all int64, for certain. False otherwise.
  bool writeExactOperation(const Step& step);
  std::string payload(const Symbol* symbol, uint32_t kind);
  /// The C++ test of a comparison step between two numbers of the kind.
  std::string exactComparison(const Step& step, uint32_t kind);
  void writeFailureTest(const std::string& condition);

  /// A symbol's value, to be read; a plain number is read as a value of its kind.
  std::string cell(const Symbol* symbol);
  /// A symbol's cell, to be written; a plain number is written through a ZEMnumberPlace.
  std::string place(const Symbol* symbol);
  std::string plainName(const Symbol* symbol);
  void findPlainNumbers(const Steps& body, bool inFunction);
  /// `cells` must stay value cells.
  void inferKinds(const Steps& body, const std::set<const Symbol*>& cells, bool inFunction);
  /// The one plain number kind that the symbol's cell holds wherever code reads it, or ZEM_NIL.
  uint32_t exactTag(const Symbol* symbol) const;
  /// The kind that every cell of the step holds for certain, when that is one for which the operators'
  /// inline path and plain C++ agree: int32 or int64.
  uint32_t exactKind(const Step& step) const;
  bool holdsExactly(const Symbol* symbol, uint32_t kind) const;
  void openSegment();
  void closeSegment();
  void findSliceLocals(const Steps& body);
  void findGatheredArguments(const Steps& body);
  /// A comparison into a temporary that only the jump after it reads, as one test. False otherwise.
  bool writeComparisonJump(const Step& step, const Step& jump);
  static std::string readOnly(const Symbol* symbol);
  void lockGlobalsFor(const Step& step);

  std::ostream& out_;
  CppNames& names_;
  std::set<const blockBoundary*> targets_;
  std::set<const blockBoundary*> resumePoints_;
  std::set<const Symbol*> sliceLocals_;
  /// The slice locals that each segment uses, so that a segment's block declares its own without a walk
  /// of all the others.
  std::map<size_t, std::vector<const Symbol*>> sliceLocalsBySegment_;
  size_t segment_ = 0;        ///< of the step being written, counted as findSliceLocals counts
  bool segmentOpen_ = false;  ///< whether the block of a segment's locals is open
  std::set<const Symbol*> gatheredArguments_;        ///< slice locals that only carry the arguments of calls
  std::set<const Symbol*> plainNumbers_;             ///< as plainNumbersOf gives them
  std::map<const Symbol*, uint32_t> inferredKinds_;  ///< of temporaries declared `any`
  /// The kinds of the arguments that each gathered set holds so far, ZEM_NIL for one that the code does not
  /// know.
  std::map<const Symbol*, std::vector<uint32_t>> gatheredKinds_;
  std::vector<const Symbol*> kept_;  ///< the plain numbers of a resumable method's frame, in C++ locals
  std::map<const Symbol*, size_t> uses_;
  void writeDirectCall(const Step& step);
  void writeSuspension(uint32_t position);
  void writeRelease();
  /// What a failure returns, once the kept numbers are in their cells.
  std::string failure();
  /// The statements or expressions that give each kept number back to its cell, each between the two texts.
  std::string keeping(const char* before, const char* after);

  bool inFunction_ = false;
  const Direct* direct_ = nullptr;  ///< while a direct function is written
  bool namesGlobals_ = false;       ///< Whether the body names a global anywhere.
  bool subscripts_ = false;         ///< Whether it subscripts anywhere.
  std::string lastLine_;
};

}  // namespace orbel
