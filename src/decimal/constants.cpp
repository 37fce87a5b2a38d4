#include "decimal/constants.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "decimal/BuiltOnce.h"

namespace {

using enum DecimalConstant;

struct ConstantText {
  DecimalConstant constant;
  const char* text;
};

constexpr ConstantText kTexts[] = {
    {One, "1"},
    {Two, "2"},
    {Three, "3"},
    {Four, "4"},
    {Five, "5"},
    {Ten, "10"},
    {Half, "0.5"},
    {Point85, "0.85"},
    {OneOver125, "8.0E-3"},
    {OneOver64, "1.5625E-2"},
    {OneOver256, "3.90625E-3"},
    {Eight, "8"},
    {Sixteen, "16"},
    {Twenty, "20"},
    {Ln2,
     "0.693147180559945309417232121458176568075500134360255254120680009493"
     "393621969694715605863326996418687542001481020570685733685520235758"},
    {Ln3,
     "1.098612288668109691395245236922525704647490557822749451734694333637"
     "49429321860896687361575481373208878797002906595786574236800422593"},
    {Ln10,
     "2.302585092994045684017991454684364207601101488628772976033327900967"
     "57260967735248023599720508959829834196778404228624863340952546508"},
    {Log10E,
     "0.434294481903251827651128918916605082294397005803666566114453783165"
     "864649208870774729224949338431748318706106744766303733641679287159"},
    {E,
     "2.718281828459045235360287471352662497757247093699959574966967627724"
     "076630353547594571382178525166427427466391932003059921817413596629"},
    {Pi,
     "3.141592653589793238462643383279502884197169399375105820974944592307"
     "81640628620899862803482534211706798214808651328230664709384460955"},
};

class ConstantCache {
 public:
  ConstantCache() {
    for (const ConstantText& row : kTexts) decimal_set_string(at(row.constant), row.text);
    decimal_multiply(at(HalfPi), at(Pi), at(Half));
    decimal_multiply(at(TwoPi), at(Pi), at(Two));
  }

  ConstDecimalNumber operator[](DecimalConstant constant) const {
    return &numbers_[static_cast<size_t>(constant)];
  }

 private:
  DecimalNumber at(DecimalConstant constant) { return &numbers_[static_cast<size_t>(constant)]; }

  std::array<DecimalRecord, static_cast<size_t>(Count)> numbers_;
};

constexpr int kMinPrecision = 2;

constinit orbel::decimal::BuiltOnce<ConstantCache> cache;
constinit std::atomic<int> defaultPrecision{30};

}  // namespace

ConstDecimalNumber decimal_constant(DecimalConstant constant) { return cache.get("decimal_init")[constant]; }

void dec_release_constants() { cache.release(); }

int decimal_set_default_precision(int digits) { return defaultPrecision = std::max(digits, kMinPrecision); }

int decimal_default_precision() { return defaultPrecision; }
