#include "core/cfg/xml_node_parser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/cfg/xcfg_integrity.h"
#include "core/common/cfg_macros.h"
#include "core/velmar_engine/gost_mac.h"
#include "core/xml/doc_log.h"
#include "core/xml/doc_text.h"
#include "tests/support/file_contents.h"

namespace {

std::string makeTempDir() {
  std::string tmpl = testing::TempDir() + "/vycfg-XXXXXX";
  char* d = mkdtemp(tmpl.data());
  return d ? std::string(d) : std::string();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

bool logged(const std::string& fragment) {
  for (const auto& r : vydoc::logHistory())
    if (r.text.find(fragment) != std::string::npos) return true;
  return false;
}

TEST(XcfgMacros, DefinesServeLaterAttributesOfARegisteredParser) {
  const char* doc =
      "<cfg><__defines><dir>c:\\data</dir></__defines>"
      "<item path=\"$dir\" closed=\"$dir$\" inner=\"x$dir\" missing=\"$nope\"/></cfg>";
  {
    TCXMLNodeParser p(true);
    ASSERT_EQ(p.doParse(doc), 0);
    TCXMLNode* item = p.rootPtr()->findNode("item");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getStringAttrNC("path", ""), "c:\\data");
    EXPECT_EQ(item->getStringAttrNC("closed", ""), "$dir$");
    EXPECT_EQ(item->getStringAttrNC("inner", ""), "x$dir");
    EXPECT_EQ(item->getStringAttrNC("missing", ""), "$nope");
  }
  TCXMLNodeParser unregistered(false);
  ASSERT_EQ(unregistered.doParse(doc), 0);
  EXPECT_EQ(unregistered.rootPtr()->getStringAttrNC("item.path", ""), "$dir");
}

// Parsers registered on different threads at the same time: each document's
// attributes take its own macros, never another thread's (or a parser that
// another thread is destroying).
TEST(XcfgMacros, EachThreadResolvesWithItsOwnParsers) {
  constexpr int kThreads = 4;
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &bad] {
      const std::string value = "value-of-thread-" + std::to_string(t) + std::string(static_cast<size_t>(t) * 40, 'x');
      const std::string doc = "<cfg><__defines><m>" + value + "</m></__defines><e a=\"$m\"/></cfg>";
      for (int i = 0; i < 1500; ++i) {
        TCXMLNodeParser p(true);
        if (p.doParse(doc.c_str()) != 0 || p.rootPtr()->getStringAttrNC("e.a", "") != value) ++bad;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(XcfgParser, TextWithReferencesAndLineBreaksIsReadWhole) {
  TCXMLNodeParser p;
  ASSERT_EQ(p.doParse("<r><t>\n   a &amp; b\n   c &lt; d   \n</t></r>"), 0);
  EXPECT_EQ(p.rootPtr()->findNode("t")->getValue(), "a & b\n   c < d");
}

TEST(XcfgParser, FileInformationInstruction) {
  TCXMLNodeParser p;
  ASSERT_EQ(p.doParse("<?xcfgFileInfo date=\"2024-01-02\" description=\"Тест файла\"?><r/>"), 0);
  EXPECT_EQ(p.fileTime(), "2024-01-02");
  EXPECT_EQ(p.fileDescription(), "Тест файла");
}

struct DirectiveCase {
  const char* element;
  int macroMode;
  bool parses;
  const char* logFragment;
};

TEST(XcfgParser, DirectiveErrors) {
  const DirectiveCase cases[] = {
      {"<__foo href=\"x\"/>", 3, false, "Неизвестная дирректива: \"__foo\""},
      {"<__foo/>", 3, false, "В директиве \"foo\" отсутствует ссылка!"},
      {"<__foo href=\"x\"/>", 0, true, nullptr},
      {"<__foo/>", 0, true, nullptr},
      {"<__subst href=\"none\\here\"/>", 3, false, "Макроподстановка \"none\\here\" не найдена!"},
      {"<__include href=\"absent.xcfg\"/>", 3, false, "Ошибка поиска включаемого файла 'absent.xcfg'!"},
  };
  for (const auto& c : cases) {
    vydoc::clearLogHistory();
    TCXMLNodeParser p;
    p.setMacroMode(c.macroMode);
    std::string doc = std::string("<r>") + c.element + "</r>";
    EXPECT_EQ(p.doParse(doc.c_str()) == 0, c.parses) << c.element;
    if (c.logFragment) { EXPECT_TRUE(logged(c.logFragment)) << c.element; }
    if (c.parses) { EXPECT_EQ(p.rootPtr()->nodesCount(), 1) << c.element; }
  }
}

TEST(XcfgParser, SubstitutionCopiesChildrenBeforeLaterSiblings) {
  TCXMLNodeParser p;
  ASSERT_EQ(p.doParse("<r><a><templates><t1><x/><y/></t1></templates>"
                      "<__subst href=\"templates\\t1\"/><own/></a></r>"),
            0);
  TCXMLNode* a = p.rootPtr()->findNode("a");
  ASSERT_EQ(a->nodesCount(), 4);
  EXPECT_EQ(a->at(1)->name(), "x");
  EXPECT_EQ(a->at(2)->name(), "y");
  EXPECT_EQ(a->at(3)->name(), "own");
  EXPECT_TRUE(a->at(1)->flags() & xnfSubstCopy);
}

TEST(XcfgInclude, IncludedRootAndOptionalInclude) {
  std::string dir = makeTempDir();
  writeFile(dir + "/part.xcfg", "<part k=\"v\"><__defines><m>inner</m></__defines><p x=\"$m\"/></part>");
  writeFile(dir + "/main.xcfg",
            "<main><__include href=\"part.xcfg\" extra=\"1\"/>"
            "<__include href=\"none.xcfg\" onlyIfExists=\"yes\"><kept/></__include><tail/></main>");
  int calls = 0;
  setOnFileIncluded([](TCXMLNodeParser*, const std::string&, TCXMLNode*, void* u) { ++*static_cast<int*>(u); },
                    &calls);
  TCXMLNodeParser p(true);
  ASSERT_EQ(p.load((dir + "/main.xcfg").c_str()), 0);
  setOnFileIncluded(nullptr, nullptr);
  EXPECT_EQ(calls, 1);
  TCXMLNode* root = p.rootPtr();
  ASSERT_EQ(root->nodesCount(), 3);
  TCXMLNode* part = root->at(0);
  EXPECT_EQ(part->name(), "part");
  EXPECT_TRUE(part->flags() & xnfIncludedRoot);
  EXPECT_EQ(part->getStringAttrNC("extra", ""), "1");  // the directive's attributes go to it
  EXPECT_EQ(part->getStringAttrNC("p.x", ""), "inner");
  EXPECT_EQ(root->at(1)->name(), "kept");  // a skipped include's children stay in place
  EXPECT_EQ(root->at(2)->name(), "tail");
}

TEST(XcfgInclude, CyclesAndDepthAreBounded) {
  std::string dir = makeTempDir();
  writeFile(dir + "/a.xcfg", "<a><__include href=\"b.xcfg\"/></a>");
  writeFile(dir + "/b.xcfg", "<b><__include href=\"a.xcfg\"/></b>");
  writeFile(dir + "/self.xcfg", "<s><__include href=\"self.xcfg\"/></s>");
  for (const char* f : {"a.xcfg", "self.xcfg"}) {
    vydoc::clearLogHistory();
    TCXMLNodeParser p;
    EXPECT_NE(p.load((dir + "/" + f).c_str()), 0) << f;
    EXPECT_TRUE(logged("Циклическое включение")) << f;
  }
  // A chain of distinct files deeper than the limit.
  const int n = TCXMLNodeParser::kMaxIncludeDepth + 3;
  for (int i = 0; i < n; ++i)
    writeFile(dir + "/d" + std::to_string(i) + ".xcfg",
              "<d" + std::to_string(i) + ">" +
                  (i + 1 < n ? "<__include href=\"d" + std::to_string(i + 1) + ".xcfg\"/>" : "") + "</d" +
                  std::to_string(i) + ">");
  vydoc::clearLogHistory();
  TCXMLNodeParser deep;
  EXPECT_NE(deep.load((dir + "/d0.xcfg").c_str()), 0);
  EXPECT_TRUE(logged("глубина"));
  // Within the limit the chain loads.
  TCXMLNodeParser shallow;
  EXPECT_EQ(shallow.load((dir + "/d" + std::to_string(n - TCXMLNodeParser::kMaxIncludeDepth) + ".xcfg").c_str()),
            0);
}

TEST(XcfgIntegrity, AddVerifyAndTamper) {
  std::string dir = makeTempDir();
  std::string path = dir + "/signed.xcfg";
  writeFile(path, "<cfg a=\"1\"><item name=\"Київ\">text</item><other/></cfg>");
  {
    TCXMLNodeParser p;
    ASSERT_EQ(p.load(path.c_str()), 0);
    EXPECT_FALSE(p.verifyHesh(nullptr, nullptr));
    ASSERT_TRUE(p.addHesh(nullptr, nullptr));  // adds "hash" and rewrites the file
  }
  EXPECT_NE(vytest::FileText(path).find("hash=\""), std::string::npos);
  TCXMLNodeParser p;
  ASSERT_EQ(p.load(path.c_str()), 0);
  EXPECT_TRUE(p.verifyHesh(nullptr, nullptr));
  TCXMLNode* root = p.rootPtr();
  std::string hash = root->getStringAttrNC("hash", "");
  root->addAttribute("hash", vydoc::toLowerAscii(hash).c_str());
  EXPECT_TRUE(p.verifyHesh(nullptr, nullptr));  // letter case of the code does not matter

  root->findNode("item")->addAttribute("name", "Киев");
  EXPECT_FALSE(p.verifyHesh(nullptr, nullptr));
  root->findNode("item")->addAttribute("name", "Київ");
  EXPECT_TRUE(p.verifyHesh(nullptr, nullptr));
  root->findNode("item")->replaceValue("texT");
  EXPECT_FALSE(p.verifyHesh(nullptr, nullptr));
  root->findNode("item")->replaceValue("text");
  root->findNode("other")->addChild(nullptr, "new");
  EXPECT_FALSE(p.verifyHesh(nullptr, nullptr));
}

// The code is the GOST 28147 MAC of the defined bytes under the key
// setting: the same value as the one-shot MAC over those bytes.
TEST(XcfgIntegrity, CodeIsTheMacOfTheDefinedBytes) {
  TCXMLNodeParser p;
  ASSERT_EQ(p.doParse("<r b=\"Б\" a=\"x\"><c>t</c></r>"), 0);
  // r, a, x, b, "Б" in Windows-1251 (0xC1), c, t
  const std::string bytes = std::string("raxb\xC1") + "ct";
  unsigned char mac[8] = {};
  VyX_makeImitDS(bytes.data(), static_cast<unsigned>(bytes.size()), kDefaultXCFGIntegrityKey, mac);
  uint64_t expected = 0;
  for (int i = 7; i >= 0; --i) expected = (expected << 8) | mac[i];
  setXCFGIntegrityKey(kDefaultXCFGIntegrityKey);
  EXPECT_EQ(p.calcXMLNodeHesh(nullptr, nullptr), expected);

  unsigned char other[32];
  for (int i = 0; i < 32; ++i) other[i] = static_cast<unsigned char>(i);
  setXCFGIntegrityKey(other);
  EXPECT_NE(p.calcXMLNodeHesh(nullptr, nullptr), expected);
  setXCFGIntegrityKey(nullptr);
}

TEST(XcfgIntegrity, DefaultKeyIsTheBuiltInKey) {
  unsigned char key[32];
  setXCFGIntegrityKey(nullptr);
  getXCFGIntegrityKey(key);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 32), "VyX509 XCFG integrity code key!!");
}

// A file with includes, macros and an integrity code loads, verifies and
// saves back to a file that reads to the same tree and code.
TEST(XcfgIntegrity, IncludedMacroFileLoadsVerifiesAndSavesBack) {
  std::string dir = makeTempDir();
  writeFile(dir + "/inc.xcfg", "<inc><__defines><v>from-include</v></__defines><e a=\"$v\"/></inc>");
  writeFile(dir + "/main.xcfg", "<main><__include href=\"inc.xcfg\"/><x y=\"1\"/></main>");
  std::string first;
  {
    TCXMLNodeParser p(true);
    ASSERT_EQ(p.load((dir + "/main.xcfg").c_str()), 0);
    ASSERT_TRUE(p.addHesh(nullptr, nullptr));
    first = vytest::FileText(dir + "/main.xcfg");
  }
  TCXMLNodeParser again(true);
  ASSERT_EQ(again.load((dir + "/main.xcfg").c_str()), 0);
  EXPECT_TRUE(again.verifyHesh(nullptr, nullptr));
  EXPECT_EQ(again.rootPtr()->getStringAttrNC("inc.__defines", ""), "");
  EXPECT_EQ(again.rootPtr()->findNode("inc\\e")->getStringAttrNC("a", ""), "from-include");
  ASSERT_EQ(again.save(nullptr), 0);
  EXPECT_EQ(vytest::FileText(dir + "/main.xcfg"), first);
}

}  // namespace

namespace {

// With xcfgInclude holding a relative folder and an absolute one, a file is
// looked for beside the including file, then below it, then in the folder.
TEST(XcfgInclude, SearchAlongTheIncludeFolders) {
  std::string base = makeTempDir();
  std::string abs = makeTempDir();
  ASSERT_EQ(system(("mkdir -p '" + base + "/sub'").c_str()), 0);
  registerCFGMacro("xcfgInclude", ("./sub;" + abs).c_str());
  writeFile(abs + "/f.xcfg", "<abs/>");
  EXPECT_EQ(findXCFGFile("f.xcfg", base), abs + "/f.xcfg");
  writeFile(base + "/sub/f.xcfg", "<sub/>");
  EXPECT_EQ(findXCFGFile("f.xcfg", base), base + "/./sub/f.xcfg");
  writeFile(base + "/f.xcfg", "<beside/>");
  EXPECT_EQ(findXCFGFile("f.xcfg", base), base + "/f.xcfg");
  EXPECT_EQ(findXCFGFile("none.xcfg", base), "");
  registerCFGMacro("xcfgInclude", nullptr);
  EXPECT_EQ(findXCFGFile("g.xcfg", base), "");
}

}  // namespace

namespace {

// Documents whose copies ("__subst", "__inherits") would grow without bound
// or hang deeper than the parser's depth limit: one budget per document for
// both kinds of copy; above it, or too deep, a logged error and no tree.
std::string doublingSubst(int n) {
  std::string doc = "<r><t0><a/><b/></t0>";
  for (int i = 1; i <= n; ++i)
    doc += "<t" + std::to_string(i) + "><__subst href=\"\\r\\t" + std::to_string(i - 1) +
           "\"/><__subst href=\"\\r\\t" + std::to_string(i - 1) + "\"/></t" + std::to_string(i) + ">";
  return doc + "</r>";
}

std::string doublingInherits(int n) {
  std::string doc = "<r><x0><a/><b/></x0>";
  for (int i = 1; i <= n; ++i)
    doc += "<x" + std::to_string(i) + " __inherits=\"\\r\\x" + std::to_string(i - 1) + "\"><y __inherits=\"\\r\\x" +
           std::to_string(i - 1) + "\"/></x" + std::to_string(i) + ">";
  return doc + "</r>";
}

// Each element holds a copy of the one before one level down: the tree
// deepens by one per element while the file grows linearly.
std::string deepening(int n, bool inherits) {
  std::string doc = "<r><d0/>";
  for (int i = 1; i <= n; ++i) {
    std::string prev = "\\r\\d" + std::to_string(i - 1);
    doc += "<d" + std::to_string(i) + ">" +
           (inherits ? "<c __inherits=\"" + prev + "\"/>" : "<c><__subst href=\"" + prev + "\"/></c>") + "</d" +
           std::to_string(i) + ">";
  }
  return doc + "</r>";
}

TEST(XcfgParser, CopiesAreBoundedPerDocument) {
  struct Case {
    const char* what;
    std::string doc;
    const char* logText;  // null: the document is read
    int minHeight;
  } cases[] = {
      {"subst doubling", doublingSubst(40), "слишком велика", 0},
      {"inherits doubling", doublingInherits(40), "слишком велика", 0},
      {"subst doubling within budget", doublingSubst(10), nullptr, 3},
      {"inherits doubling within budget", doublingInherits(10), nullptr, 12},
      {"inherits deepening", deepening(300, true), "слишком глубока", 0},
      {"subst deepening", deepening(300, false), "слишком глубока", 0},
      {"inherits deepening within depth", deepening(200, true), nullptr, 202},
      {"subst deepening within depth", deepening(200, false), nullptr, 201},
  };
  for (const Case& c : cases) {
    vydoc::clearLogHistory();
    TCXMLNodeParser p;
    if (c.logText) {
      EXPECT_NE(p.doParse(c.doc.c_str()), 0) << c.what;
      EXPECT_TRUE(logged(c.logText)) << c.what;
      EXPECT_EQ(p.rootPtr(), nullptr) << c.what;
      continue;
    }
    ASSERT_EQ(p.doParse(c.doc.c_str()), 0) << c.what;
    EXPECT_LE(p.rootPtr()->subtreeSize(1 << 30), TCXMLNodeParser::kMaxSubstitutedNodes + 1000) << c.what;
    EXPECT_GE(p.rootPtr()->subtreeHeight(1 << 30), c.minHeight) << c.what;
    EXPECT_LT(p.rootPtr()->subtreeHeight(1 << 30), TCXMLBaseParser::kMaxDepth) << c.what;
  }
  // An inherited copy comes before the element's own children.
  TCXMLNodeParser q;
  ASSERT_EQ(q.doParse(doublingInherits(3).c_str()), 0);
  ASSERT_EQ(q.rootPtr()->findNode("x1")->nodesCount(), 3);  // a, b, then its own y
  EXPECT_EQ(q.rootPtr()->findNode("x1")->at(2)->name(), "y");
}

// Bytes grown by copies are bounded by the document's own size: one large
// text copied twice a level, level upon level, is refused long before it
// fills the memory, and leaves no tree.
TEST(XcfgParser, CopiedBytesAreBoundedByTheDocumentSize) {
  std::string doc = "<r><l0>" + std::string(65000, 'v') + "</l0>";
  for (int i = 1; i <= 19; ++i) {
    const std::string prev = "\\r\\l" + std::to_string(i - 1);
    doc += "<l" + std::to_string(i) + "><a __inherits=\"" + prev + "\"/><b __inherits=\"" + prev + "\"/></l" +
           std::to_string(i) + ">";
  }
  doc += "</r>";
  vydoc::clearLogHistory();
  TCXMLNodeParser p;
  EXPECT_NE(p.doParse(doc.c_str()), 0);
  EXPECT_TRUE(logged("слишком велика"));
  EXPECT_EQ(p.rootPtr(), nullptr);

  // Near the bound: a document of a large value has room for one copy of
  // it, but not for twelve (more than eight times its size).
  const std::string value = "<r><v>" + std::string(TCXMLNodeParser::kMinCopyBytes, 'v') + "</v>";
  const std::string big = value + "<c __inherits=\"\\r\\v\"/></r>";
  EXPECT_EQ(p.doParse(big.c_str()), 0);
  std::string twelve = value;
  for (int i = 0; i < 12; ++i) twelve += "<c" + std::to_string(i) + " __inherits=\"\\r\\v\"/>";
  twelve += "</r>";
  EXPECT_NE(p.doParse(twelve.c_str()), 0);
  EXPECT_EQ(p.rootPtr(), nullptr);
}

// Without directives (signed files, the update registry) neither copy
// directive is honoured: "__inherits" is kept as an attribute, "__subst" as
// an element.
TEST(XcfgParser, NoDirectiveModeMakesNoCopies) {
  TCXMLNodeParser p;
  p.setMacroMode(0);
  ASSERT_EQ(p.doParse("<r><a x=\"1\">t<k/></a><b __inherits=\"\\r\\a\" y=\"2\"/>"
                      "<c><__subst href=\"\\r\\a\"/></c></r>"),
            0);
  const TCXMLNode* b = p.rootPtr()->findNode("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->getStringAttrNC("__inherits", ""), "\\r\\a");
  EXPECT_EQ(b->getStringAttrNC("y", ""), "2");
  EXPECT_EQ(b->getAttribute("x"), nullptr);
  EXPECT_EQ(b->nodesCount(), 0);
  const TCXMLNode* c = p.rootPtr()->findNode("c");
  ASSERT_EQ(c->nodesCount(), 1);
  EXPECT_EQ(c->at(0)->name(), "__subst");
}

// The tree of a document costs at most ten times the document's bytes (a
// small one has 64 MiB): elements, attributes and texts are counted as they
// are read, and a document beyond it fails and leaves no tree. Entity
// references make a value at most ten times longer than the document.
TEST(XcfgParser, TreeMemoryIsBoundedByTheDocumentSize) {
  auto repeated = [](const std::string& head, const std::string& item, int count, const std::string& tail) {
    std::string doc = head;
    doc.reserve(head.size() + item.size() * static_cast<size_t>(count) + tail.size());
    for (int i = 0; i < count; ++i) doc += item;
    return doc + tail;
  };
  // An entity of 270 bytes put in by each 3-byte reference: 190 MB of
  // value from 2 MB, below the amplification expat refuses by itself.
  const std::string entityHead = "<!DOCTYPE r [<!ENTITY e \"" + std::string(270, 't') + "\">]><r a=\"";
  const struct {
    const char* what;
    std::string doc;
    const char* logText;  // null: the document is read
  } cases[] = {
      // 8 MB that took 320 MB.
      {"two million empty elements", repeated("<r>", "<a/>", 2000000, "</r>"), "Дерево документа XML"},
      {"a value grown by entity references", repeated(entityHead, "&e;", 700000, "\"/>"), "amplification"},
      {"a value of entity references below expat's threshold", repeated(entityHead, "&e;", 20000, "\"/>"),
       nullptr},
      {"a hundred thousand files of a registry",
       repeated("<r><files>", "<f.dll hesh=\"" + std::string(64, '0') + "\" revision=\"5F000000\"/>", 100000,
                "</files></r>"),
       nullptr},
  };
  for (const auto& c : cases) {
    vydoc::clearLogHistory();
    TCXMLNodeParser p;
    p.setMacroMode(0);
    if (c.logText == nullptr) {
      EXPECT_EQ(p.doParse(c.doc.c_str()), 0) << c.what;
      EXPECT_NE(p.rootPtr(), nullptr) << c.what;
      continue;
    }
    EXPECT_NE(p.doParse(c.doc.c_str()), 0) << c.what;
    EXPECT_TRUE(logged(c.logText)) << c.what;
    EXPECT_EQ(p.rootPtr(), nullptr) << c.what;
    // Line by line alike.
    EXPECT_NE(p.doParse(std::vector<std::string>{c.doc.substr(0, 1000), c.doc.substr(1000)}), 0) << c.what;
    EXPECT_EQ(p.rootPtr(), nullptr) << c.what;
  }
}

// A document nested one level too deep is an error and leaves no tree.
TEST(XcfgParser, DepthOverflowLeavesNoTree) {
  const int n = TCXMLBaseParser::kMaxDepth + 1;
  std::string doc;
  for (int i = 0; i < n; ++i) doc += "<e>";
  for (int i = 0; i < n; ++i) doc += "</e>";
  TCXMLNodeParser p;
  EXPECT_NE(p.doParse(doc.c_str()), 0);
  EXPECT_EQ(p.rootPtr(), nullptr);
  std::vector<std::string> lines{doc.substr(0, doc.size() / 2), doc.substr(doc.size() / 2)};
  EXPECT_NE(p.doParse(lines), 0);
  EXPECT_EQ(p.rootPtr(), nullptr);
  const std::string fits = doc.substr(3, doc.size() - 7);
  EXPECT_EQ(p.doParse(fits.c_str()), 0);
  EXPECT_NE(p.rootPtr(), nullptr);
}

}  // namespace

namespace {

// A "__defines" entry of 64 KB referenced 10,000 times: 640 MB if every
// reference were put in.
std::string macroBomb() {
  std::string doc = "<cfg><__defines><big>" + std::string(64 * 1024, 'm') + "</big></__defines>";
  for (int i = 0; i < 10000; ++i) doc += "<e a=\"$big\"/>";
  return doc + "</cfg>";
}

// Every way a registered parser reads a document, the included file's
// parser among them: the substitutions draw on the document's byte budget.
TEST(XcfgMacros, SubstitutionsAreBoundedByTheDocumentBudget) {
  const std::string bomb = macroBomb();
  const std::string dir = makeTempDir();
  writeFile(dir + "/bomb.xcfg", bomb);
  writeFile(dir + "/main.xcfg", "<main><__include href=\"bomb.xcfg\"/></main>");
  const struct {
    const char* reader;
    std::function<int(TCXMLNodeParser&)> read;
  } readers[] = {
      {"text", [&](TCXMLNodeParser& p) { return p.doParse(bomb.c_str()); }},
      {"lines", [&](TCXMLNodeParser& p) { return p.doParse(std::vector<std::string>{bomb}); }},
      {"file", [&](TCXMLNodeParser& p) { return p.load((dir + "/bomb.xcfg").c_str()); }},
      {"included file", [&](TCXMLNodeParser& p) { return p.load((dir + "/main.xcfg").c_str()); }},
  };
  for (const auto& r : readers) {
    vydoc::clearLogHistory();
    TCXMLNodeParser p(true);
    EXPECT_NE(r.read(p), 0) << r.reader;
    EXPECT_EQ(p.rootPtr(), nullptr) << r.reader;
    EXPECT_TRUE(logged("Макроподстановка \"$big\" слишком велика")) << r.reader;
  }
  // A few references fit the budget of a document of that size.
  const std::string few = "<cfg><__defines><big>" + std::string(64 * 1024, 'm') + "</big></__defines>" +
                          "<e a=\"$big\"/><f a=\"$big\"/></cfg>";
  TCXMLNodeParser p(true);
  ASSERT_EQ(p.doParse(few.c_str()), 0);
  EXPECT_EQ(p.rootPtr()->getStringAttrNC("f.a", "").size(), 64u * 1024);
}

// Macros apply to the parse of the registered parser that read them and
// to nothing else: not to a later document, not to a document read by an
// unregistered parser in the middle of the registered parse, not to nodes
// built by code.
TEST(XcfgMacros, RegistrationLastsForItsOwnParse) {
  const std::string dir = makeTempDir();
  writeFile(dir + "/part.xcfg", "<part q=\"$dir\"/>");
  writeFile(dir + "/main.xcfg",
            "<main><__defines><dir>c:\\data</dir></__defines><a p=\"$dir\"/><__include href=\"part.xcfg\"/></main>");
  std::string seenInside;
  setOnFileIncluded(
      [](TCXMLNodeParser*, const std::string&, TCXMLNode*, void* u) {
        TCXMLNodeParser outside;
        if (outside.doParse("<o v=\"$dir\"/>") == 0) *static_cast<std::string*>(u) = outside.rootPtr()->getStringAttrNC("v", "");
      },
      &seenInside);
  TCXMLNodeParser registered(true);
  ASSERT_EQ(registered.load((dir + "/main.xcfg").c_str()), 0);
  setOnFileIncluded(nullptr, nullptr);
  EXPECT_EQ(registered.rootPtr()->getStringAttrNC("a.p", ""), "c:\\data");
  EXPECT_EQ(registered.rootPtr()->getStringAttrNC("part.q", ""), "$dir") << "an included file has its own macros";
  EXPECT_EQ(seenInside, "$dir");

  // The registered parser still exists, its tree still holds the macros.
  TCXMLNodeParser later;
  ASSERT_EQ(later.doParse("<r v=\"$dir\"/>"), 0);
  EXPECT_EQ(later.rootPtr()->getStringAttrNC("v", ""), "$dir");
  const char* atts[] = {"v", "$dir", nullptr};
  TCXMLNode built("n", atts);
  EXPECT_EQ(built.getStringAttrNC("v", ""), "$dir");
}

// Files included by one document draw on its budget: their bytes never
// raise it. A chain of files each including the next twice doubles the
// tree with every level and is refused long before the depth limit.
TEST(XcfgInclude, IncludedBytesAreChargedToTheIncludingDocument) {
  const std::string dir = makeTempDir();
  const int levels = 13;
  for (int i = 0; i < levels; ++i) {
    const std::string next = "c" + std::to_string(i + 1) + ".xcfg";
    writeFile(dir + "/c" + std::to_string(i) + ".xcfg",
              "<c" + std::to_string(i) + "><pad>" + std::string(5000, 'p') + "</pad>" +
                  (i + 1 < levels ? "<__include href=\"" + next + "\"/><__include href=\"" + next + "\"/>" : "") +
                  "</c" + std::to_string(i) + ">");
  }
  vydoc::clearLogHistory();
  TCXMLNodeParser chain;
  EXPECT_NE(chain.load((dir + "/c0.xcfg").c_str()), 0);
  EXPECT_EQ(chain.rootPtr(), nullptr);
  EXPECT_TRUE(logged("слишком велик"));

  // Near the bound: a small document has room for one include of 40 KB
  // within its least budget, not for two.
  writeFile(dir + "/big.xcfg", "<big>" + std::string(40 * 1024, 'b') + "</big>");
  writeFile(dir + "/once.xcfg", "<m><__include href=\"big.xcfg\"/></m>");
  writeFile(dir + "/twice.xcfg", "<m><__include href=\"big.xcfg\"/><__include href=\"big.xcfg\"/></m>");
  TCXMLNodeParser p;
  EXPECT_EQ(p.load((dir + "/once.xcfg").c_str()), 0);
  EXPECT_NE(p.load((dir + "/twice.xcfg").c_str()), 0);
  EXPECT_EQ(p.rootPtr(), nullptr);
}

}  // namespace
