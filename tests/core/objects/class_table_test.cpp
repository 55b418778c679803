// The class-descriptor table as one table, and its look-ups.
#include <gtest/gtest.h>

#include <memory>

#include "core/objects/class_table.h"
#include "core/objects/pki_base.h"

namespace {

// Holds the class-descriptor table against a literal copy of it, then checks the look-ups and the
// object factory built on the same type numbers. A row's index in kRows is its class type, so the
// other tests here name rows by number: 19 is TVyXP7Rev, 20 is TVyXP7Chain. The factory test
// changes the program-wide maker registry and must put it back before it ends.
struct Row {
  const char* className;
  const char* caption;
  const char* gi;
  const char* ext;
  const char* plural;
};

// Rows 13, 15 and 17 are blank on purpose: they keep the later numbers in place, and removing one
// would shift them all down by one.
const Row kRows[kVyXClassCount] = {
    {"TCASN1Base", "", "", "", ""},
    {"TVyXBase", "", "", "", ""},
    {"TVyX509", "Cертификат", "сертификата", "crt", "сертификатов"},
    {"TVyX509Req", "Запрос на сертификат", "запроса на сертификат", "p10", "запросов на сертификат"},
    {"TVyXPkcs12", "Контекст секретных ключей (PKCS#12)", "контекста секретных ключей", "p12", "контекстов"},
    {"TVyXPkcs7", "Конверт PKCS#7", "конверта PKCS#7", "p7s", "цепочек"},
    {"TVyXCrl", "Список отозванных сертификатов", "списка отозванных сертификатов", "crl", ""},
    {"TVyXNSPkcsS7", "НСКЗ PKCS7", "НСКЗ PKCS7", "p7n", "НСКЗ PKCS7"},
    {"TVyXSignReq", "Запрос на сертификат", "запроса на сертификат", "rq7", "запросов на сертификат"},
    {"TVyXRevReq", "Запрос на отзыв сертификата", "запроса на отзыв сертификата", "rv7",
     "запросов на отзыв сертификата"},
    {"TVyX509Rev", "элемент СОС", "элемента СОС", "", ""},
    {"TVyX509ReqCtx", "конверт запроса на сертификат", "конверта запроса на сертификат", "",
     "конвертов запроса на сертификат"},
    {"TVyXPKCS12SafeBag", "контейнер PKCS#12", "контейнера PKCS#12", "", "контейнеров PKCS#12"},
    {"", "", "", "", ""},
    {"TVyX509Message", "сообщение Vyrex-X.509", "сообщения Vyrex-X.509", "p7m", "сообщений Vyrex-X.509"},
    {"", "", "", "", ""},
    {"TVyXACrl", "Архивный СОС", "архивного СОС", "crl", "СОС"},
    {"", "", "", "", ""},
    {"TVyXP7Req", "P7-запрос на сертификат", "P7-запроса на сертификат", "p7r", "P7-запросов на сертификат"},
    {"TVyXP7Rev", "P7-запрос на отзыв сертификата", "P7-запроса на отзыв сертификата", "p7v",
     "P7-запросов на отзыв сертификата"},
    {"TVyXP7Chain", "Цепочка сертификатов", "цепочки сертификатов", "p7b", "цепочек"},
    {"TVyXOCSPRequest", "OCSP-запрос", "OCSP-запроса", "", "OCSP-запросов"},
    {"TVyXOCSPResponce", "OCSP-отклик", "OCSP-отклика", "", "OCSP-откликов"},
    {"TVyXTSPRequest", "TSP-запрос", "TSP-запроса", "", "TSP-запросов"},
    {"TVyXTSPResponce", "TSP-отклик", "TSP-отклика", "", "TSP-откликов"},
};

}  // namespace

TEST(ClassTable, EveryRow) {
  for (int type = 0; type < kVyXClassCount; ++type) {
    SCOPED_TRACE(type);
    const TVyXClassDescrpitor* d = getVyXDescriptor(type);
    // ASSERT rather than EXPECT, since the lines below dereference d.
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->className(), kRows[type].className);
    EXPECT_STREQ(d->caption(), kRows[type].caption);
    EXPECT_STREQ(d->gi_caption(), kRows[type].gi);
    EXPECT_STREQ(d->def_ext(), kRows[type].ext);
    EXPECT_STREQ(d->m_caption(), kRows[type].plural);
    EXPECT_STREQ(getVyXClassName(type), kRows[type].className);
    // With true as second argument the caption is the plural column; with false, as below, the
    // singular one.
    EXPECT_STREQ(getVyXCaption(type, true), kRows[type].plural);
    EXPECT_STREQ(getVyXGI_caption(type), kRows[type].gi);
  }
  // Row 2's caption starts with a Latin C.
  EXPECT_EQ(getVyXCaption(2, false)[0], 'C');
}

TEST(ClassTable, LookUps) {
  // Extensions match without regard to case or a leading dot, so ".P7B" gives 20. "cer" finds type
  // 2 although that row lists "crt". Rows 6 and 16 both hold "crl" and the lower number wins;
  // likewise "" stops at row 0.
  struct {
    const char* ext;
    int type;
  } byExt[] = {{".P7B", 20}, {"cer", 2}, {"crl", 6}, {"xyz", -1}, {"", 0}, {"P10", 3}};
  for (const auto& row : byExt) EXPECT_EQ(getVyXClassTypeByExt(row.ext), row.type) << row.ext;
  EXPECT_EQ(getVyXClassType("tvyx509req"), 3);
  // An empty name is not refused: it matches the first row with a blank name, 13.
  EXPECT_EQ(getVyXClassType(""), 13);
  EXPECT_EQ(getVyXClassType("none"), -1);
  // 25 is one past the last row, 24.
  EXPECT_STREQ(getVyXCaption(25, false), "unknown");
  EXPECT_STREQ(getVyXClassName(-1), "unknown");
  EXPECT_STREQ(getVyXGI_caption(99), "unknown");
  // Unlike the name and caption look-ups, this one answers null and not "unknown", so its callers
  // need a null check.
  EXPECT_EQ(getVyXDef_ext(25), nullptr);
  EXPECT_EQ(getVyXDescriptor(-1), nullptr);
}

TEST(ClassTable, Factory) {
  std::unique_ptr<TVyX509Base> base(buildVyXBase(1));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->getClass(), 1);
  EXPECT_STREQ(base->getClassName(), "TVyXBase");
  // Without a registered maker a valid type gives null, the same as the out-of-range -1 and 25.
  for (int type : {0, 4, 7, 10, 12, 13, 15, 17, 21, 22, 23, 24, -1, 25})
    EXPECT_EQ(buildVyXBase(type), nullptr) << type;

  // Classes of other units register their makers; the object takes the requested type.
  registerVyXObjectMaker(19, [](int type) -> TVyX509Base* {
    // The maker sets the class itself; the descriptor look-ups below depend on it, as "p7v" comes
    // from row 19.
    auto* o = new TVyX509Base();
    o->setClass(type);
    return o;
  });
  std::unique_ptr<TVyX509Base> p7(buildVyXBase(19));
  ASSERT_NE(p7, nullptr);
  EXPECT_STREQ(p7->def_ext(), "p7v");
  EXPECT_STREQ(p7->gi_caption(), "P7-запроса на отзыв сертификата");
  // A null maker removes the entry, so type 19 cannot be built again.
  registerVyXObjectMaker(19, nullptr);
  EXPECT_EQ(buildVyXBase(19), nullptr);

  TVyX509BaseList list(1);
  EXPECT_NE(list.addNew(), nullptr);
  EXPECT_EQ(list.count(), 1);
}
