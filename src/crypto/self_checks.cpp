#include "crypto/self_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

#include "crypto/curve.h"

namespace {

/// One run of a self check: counts the failures of each law, in the order of their first trial.
class Trial {
 public:
  Trial(const char* subject, int count) {
    constexpr std::time_t kSeedModulus = 65521;
    std::srand(std::time(nullptr) % kSeedModulus);
    std::printf("Executing %d %s self tests...", count, subject);
  }

  void expect(std::string_view name, bool holds) {
    auto law = std::find_if(laws_.begin(), laws_.end(), [&](const Law& known) { return known.name == name; });
    if (law == laws_.end()) law = laws_.insert(law, {name, 0});
    if (!holds) ++law->failures;
  }

  int reportFailures() const {
    int status = 0;
    for (const Law& law : laws_) {
      if (law.failures == 0) continue;
      std::printf("---> %d %s failed <---\n", law.failures, law.name.data());
      status = 1;
    }
    return status;
  }

 private:
  struct Law {
    std::string_view name;
    int failures;
  };
  std::vector<Law> laws_;
};

double secondsSince(std::clock_t start) { return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }

int runTimed(const char* subject, int count, void (*tryLaws)(Trial&, int round)) {
  Trial trial(subject, count);
  const std::clock_t start = std::clock();
  for (int round = 0; round < count; ++round) tryLaws(trial, round);
  std::printf(" done, elapsed time = %.1f s.\n", secondsSince(start));
  return trial.reportFailures();
}

/// What an operation that changes its first argument makes of `value`.
template <typename T, typename Operation, typename... Operands>
T applied(T value, Operation operation, const Operands&... operands) {
  operation(value, operands...);
  return value;
}

void tryIntegerLaws(Trial& trial, int round) {
  const auto m = applied(vlInteger{}, vlRandom);
  vlInteger triple;
  for (int i = 0; i < 3; ++i) vlAdd(triple, m);
  trial.expect("triplications", vlEqual(applied(vlInteger{}, vlShortMultiply, m, uint16_t{3}), triple));
  const int bits = round % (vlInteger::kWordBits + 1);
  trial.expect("shifts", vlEqual(applied(applied(m, vlShortLshift, bits), vlShortRshift, bits), m));
  trial.expect("additions", vlEqual(applied(m, vlAdd, m), applied(m, vlShortLshift, 1)));
}

bool traceIsSumOfConjugates(const gfElement& f) {
  gfElement sum;
  gfElement conjugate = f;
  for (int i = 0; i < gfElement::kBits; ++i, gfSquare(conjugate, conjugate)) gfAdd(sum, sum, conjugate);
  return (gfTrace(f) == 1) == !sum.isZero();
}

void tryFieldLaws(Trial& trial, int /*round*/) {
  const auto made = [](auto operation, const auto&... operands) {
    return applied(gfElement{}, operation, operands...);
  };
  const gfElement f = made(gfRandom);
  const gfElement g = made(gfRandom);
  const gfElement h = made(gfRandom);
  const gfElement product = made(gfMultiply, f, g);
  trial.expect("additions", gfEqual(made(gfAdd, f, g), made(gfAdd, g, f)));
  trial.expect("multiplications", gfEqual(product, made(gfMultiply, g, f)));
  trial.expect("distributions",
               gfEqual(made(gfAdd, product, made(gfMultiply, f, h)), made(gfMultiply, f, made(gfAdd, g, h))));
  trial.expect("squarings", gfEqual(made(gfSquare, f), made(gfMultiply, f, f)));
  trial.expect("inversions",
               g.isZero() || gfEqual(made(gfMultiply, g, made(gfMultiply, f, made(gfInvert, g))), f));
  const uint16_t b = std::rand() & gfElement::kCoefficientMask;
  trial.expect("square roots", gfEqual(made(gfSquare, made(gfSquareRoot, b)), gfElement::constant(b)));
  trial.expect("traces", traceIsSumOfConjugates(f));
  const gfElement root = made(gfQuadSolve, f);
  trial.expect("quadratic equations", gfTrace(f) != 0 || gfEqual(made(gfAdd, made(gfSquare, root), root), f));
}

constexpr int kMultiplicationsPerRound = 4;

/// Returns the seconds that the scalar multiplications took.
double tryCurveLaws(Trial& trial) {
  const auto f = applied(curvePoint{}, curveRandom);
  const auto g = applied(curvePoint{}, curveRandom);
  const auto m = applied(vlInteger{}, vlRandom);
  const auto k = applied(vlInteger{}, vlRandom);
  trial.expect("negations", curveEqual(applied(applied(f, curveNegate), curveNegate), f));
  trial.expect("additions", curveEqual(applied(f, curveAdd, g), applied(g, curveAdd, f)));
  trial.expect("subtractions",
               curveEqual(applied(f, curveSubtract, g), applied(applied(g, curveNegate), curveAdd, f)));
  curvePoint quadruple;
  for (int i = 0; i < 4; ++i) curveAdd(quadruple, f);
  trial.expect("quadruplications", curveEqual(applied(applied(f, curveDouble), curveDouble), quadruple));

  const std::clock_t start = std::clock();
  trial.expect("commutativities", curveEqual(applied(applied(f, curveMultiply, m), curveMultiply, k),
                                             applied(applied(f, curveMultiply, k), curveMultiply, m)));
  const double seconds = secondsSince(start);

  curvePoint recovered = {f.x, {}};
  trial.expect("y calculations", curveSolveY(recovered, curveYbit(f)) && curveEqual(recovered, f));
  vlInteger packed;
  curvePack(f, packed);
  trial.expect("packings", curveUnpack(recovered, packed) && curveEqual(recovered, f));
  return seconds;
}

}  // namespace

int vlSelfCheck(int count) { return runTimed("vlong", count, tryIntegerLaws); }

int gfSelfCheck(int count) { return runTimed("field", count, tryFieldLaws); }

int curveSelfCheck(int count) {
  Trial trial("curve", count);
  double seconds = 0;
  for (int round = 0; round < count; ++round) seconds += tryCurveLaws(trial);
  std::printf(" done, scalar multiplication time: %.3f s/op.\n",
              seconds / (kMultiplicationsPerRound * std::max(count, 1)));
  return trial.reportFailures();
}
