// Reducers modulo the field polynomial of GF(2^m): kind 0 (DSTU 4145) and
// kind 1 (FIPS 186-3) have the polynomial built into their code, kind 255 takes
// it at construction and reduces by the built-in code when it is a standard
// polynomial, by its exponents (other trinomials and pentanomials) or with a
// table of its shifted copies (any other polynomial).
//
// Reduce takes a double-length value (2W words, W = 2 * ceil(m/64) + 1) and
// leaves x mod f in the low W words of r. The run-time reducer works in r and
// writes all 2W words, so r is always a whole element object.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/reducers/ireducer.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/f2m/big_poly.h"
#include "cryptolib/f2m/exponent_reduction.h"
#include "cryptolib/f2m/f2m_polynomials.h"
#include "cryptolib/f2m/fixed_reduction.h"
#include "cryptolib/f2m/poly_words.h"
#include "cryptolib/f2m/table_reduction.h"

namespace cryptolib {

// What every reducer of degree m keeps: f, its bit length and its degree.
template <int m>
class TPolynomialData {
 public:
  static constexpr int kWords = TBigPoly<m>::kWords;
  // Words that hold a polynomial of degree up to m: the value words, and the
  // spare word too when m is a multiple of 64 (x^m lies there).
  static constexpr int kDegreeWords = m / 32 + 1 > kWords - 1 ? m / 32 + 1 : kWords - 1;
  using Words = f2m::TPolyWords<kWords>;

  const TBigPoly<m>& Polynomial() const { return f_; }
  int32_t BitLength() const { return bitLength_; }
  int32_t Degree() const { return degree_; }

 protected:
  // Copies the W words of the polynomial (the spare word too) and derives the
  // degree from the words that can hold x^m. Nothing is checked here.
  explicit TPolynomialData(const uint32_t* words) {
    Words::Clear(f_);
    Words::Copy(f_, words);
    degree_ = Words::Degree(f_, kDegreeWords);
    bitLength_ = degree_ + 1;
  }

  // True when f is a polynomial of degree exactly m: bit m is its top bit,
  // the spare word included.
  bool HasFieldDegree() const { return Words::Degree(f_, kWords) == m; }

 private:
  TBigPoly<m> f_;
  int32_t bitLength_;
  int32_t degree_;
};

template <int m, int k>
class TPolynomialReducer : public IReducer<m, TBigPoly<m>>, public TMemAligner<16>, public TPolynomialData<m> {
  using Standard = f2m::TStandardPolynomial<m, k>;
  using Base = TPolynomialData<m>;

 public:
  static constexpr int kWords = Base::kWords;

  // The standard polynomial of the kind.
  TPolynomialReducer() : Base(StandardWords().w) {}
  // The polynomial as W words; usable only when it is the standard one.
  explicit TPolynomialReducer(const uint32_t* words) : Base(words) {}

  // The built-in code reduces by the standard polynomial, so a field over any
  // other polynomial would disagree with itself.
  bool IsUsable() const { return Base::Words::Equal(this->Polynomial(), StandardWords()); }

  void Reduce(const TBigPoly<m>& x, TBigPoly<m>& r) const override {
    f2m::TFixedReduction<m, 2 * kWords, kWords>::Reduce(typename Standard::LowTerms{}, x, r);
  }

  static const TBigPoly<m>& StandardWords() {
    static const TBigPoly<m> words = [] {
      TBigPoly<m> p{};
      f2m::PolynomialWords<m>(typename Standard::LowTerms{}, p, TBigPoly<m>::kWords);
      return p;
    }();
    return words;
  }
};

template <int m>
class TPolynomialReducer<m, f2m::kRuntimePolynomial> : public IReducer<m, TBigPoly<m>>,
                                                        public TMemAligner<16>,
                                                        public TPolynomialData<m> {
  using Base = TPolynomialData<m>;

 public:
  static constexpr int kWords = Base::kWords;

  // The polynomial as W words, least significant first. A standard DSTU 4145
  // or FIPS 186-3 polynomial of degree m is reduced by the built-in code of
  // that polynomial (the same remainder, without reading shifts at run
  // time); another trinomial or pentanomial of degree m by its exponents;
  // any other polynomial by the table of its shifted copies, which takes
  // time that depends on the value reduced. The table is built from the
  // value words alone, so even a polynomial that is refused below cannot
  // make a reduction run past its buffer.
  explicit TPolynomialReducer(const uint32_t* words) : Base(words) {
    TBigPoly<m> valueWords = this->Polynomial();
    valueWords[kWords - 1] = 0;
    if (IsStandard<f2m::kDstuPolynomial>()) {
      path_ = Path::kDstu;
    } else if (IsStandard<f2m::kFipsPolynomial>()) {
      path_ = Path::kFips;
    } else if (IsUsable() && exponents_.Build(valueWords, m)) {
      path_ = Path::kExponents;
    } else {
      table_.Build(valueWords);
    }
  }

  // A field needs a polynomial of degree exactly m: degree 0, another degree
  // and the zero polynomial are refused before anything is reduced.
  bool IsUsable() const { return this->HasFieldDegree(); }

  void Reduce(const TBigPoly<m>& x, TBigPoly<m>& r) const override {
    switch (path_) {
      case Path::kDstu:
        ReduceByStandard<f2m::kDstuPolynomial>(x, r);
        return;
      case Path::kFips:
        ReduceByStandard<f2m::kFipsPolynomial>(x, r);
        return;
      case Path::kExponents:
        exponents_.Reduce(x, r);
        return;
      case Path::kTable:
        table_.Reduce(x, r, IsUsable() ? m : -1);
        return;
    }
  }

 private:
  enum class Path : uint8_t { kDstu, kFips, kExponents, kTable };

  template <int k>
  bool IsStandard() const {
    if constexpr (f2m::THasStandardPolynomial<m, k>::value) {
      return Base::Words::Equal(this->Polynomial(), TPolynomialReducer<m, k>::StandardWords());
    } else {
      return false;
    }
  }

  // Writes all 2W words, as the other paths do.
  template <int k>
  static void ReduceByStandard(const TBigPoly<m>& x, TBigPoly<m>& r) {
    if constexpr (f2m::THasStandardPolynomial<m, k>::value) {
      using Terms = typename f2m::TStandardPolynomial<m, k>::LowTerms;
      f2m::TFixedReduction<m, 2 * kWords, 2 * kWords>::Reduce(Terms{}, x, r);
    }
  }

  Path path_ = Path::kTable;
  f2m::TExponentReduction<kWords> exponents_;
  f2m::TShiftTable<kWords> table_;
};

}  // namespace cryptolib
