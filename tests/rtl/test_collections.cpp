// Ownership of collections and lists: free destroys, remove detaches.
#include <gtest/gtest.h>

#include <cstring>

#include "rtl/rtl.h"
#include "rtl_test_env.h"

namespace {

// Counts live objects: each int construction adds one and each destruction takes one off. The
// implicit copy constructor does not count, so a copied Counted would leave the total one too low.
struct Counted {
  static int alive;
  int key;
  explicit Counted(int k = 0) : key(k) { ++alive; }
  virtual ~Counted() { --alive; }
};
int Counted::alive = 0;

// Counts like Counted, but as a TCString. The destructor is an override, so deleting through a
// TCString pointer still lowers the count.
struct CountedString : TCString {
  static int alive;
  explicit CountedString(const char* s) : TCString(s) { ++alive; }
  ~CountedString() override { --alive; }
};
int CountedString::alive = 0;

TEST(Ownership, CollectionFreeDestroysRemoveDetaches) {
  Counted::alive = 0;
  // Made outside the block so that it can outlive the collection. It is inserted later, detached
  // by removeAll, and deleted by hand at the end.
  Counted* four = new Counted(4);
  {
    TCCollection<Counted> c(2, 2);
    Counted* a = new Counted(1);
    Counted* b = new Counted(2);
    Counted* d = new Counted(3);
    EXPECT_EQ(Counted::alive, 4);
    c.insert(a);
    c.insert(b);
    c.insert(d);

    EXPECT_TRUE(c.free(a));                       // destroys
    EXPECT_EQ(c.getCount(), 2);
    EXPECT_EQ(Counted::alive, 3);

    // Freeing a closed the gap, so b has moved to index 0. The caller now owns the returned
    // pointer and has to delete it.
    Counted* r = c.atRemove(0);                   // detaches
    EXPECT_EQ(r, b);
    EXPECT_EQ(c.getCount(), 1);
    EXPECT_EQ(Counted::alive, 3);
    delete r;
    EXPECT_EQ(Counted::alive, 2);

    EXPECT_TRUE(c.remove(d));                     // detaches
    EXPECT_EQ(Counted::alive, 2);
    c.insert(d);
    c.insert(four);
    c.removeAll();                                // detaches all
    EXPECT_EQ(c.getCount(), 0);
    EXPECT_EQ(Counted::alive, 2);
    c.insert(d);
    c.freeAll();                                  // destroys all
    EXPECT_EQ(Counted::alive, 1);                 // "four", detached by removeAll, is still ours
    c.insert(new Counted(5));
    c.insert(new Counted(6));
    // A null pointer is refused and nothing is destroyed: four, 5 and 6 make the count 3.
    EXPECT_FALSE(c.free(nullptr));
    EXPECT_EQ(Counted::alive, 3);
  }                                               // the destructor frees its items
  EXPECT_EQ(Counted::alive, 1);
  delete four;
  EXPECT_EQ(Counted::alive, 0);
}

TEST(Ownership, NoFreeItemFuncMakesANonOwningCollection) {
  Counted::alive = 0;
  Counted a(1), b(2);
  {
    TCCollection<Counted> c;
    // The items live on the stack, so deleting one would be undefined behaviour. The function has
    // to be set before anything can free: both freeAll and the collection's destructor, which
    // meets the second insert of a, must leave the items alone.
    c.setFreeItemFunc(defNoFreeItemFunc);
    c.insert(&a);
    c.insert(&b);
    c.freeAll();
    c.insert(&a);
  }
  EXPECT_EQ(Counted::alive, 2);
}

TEST(Ownership, StringListFreeDestroysRemoveDetaches) {
  CountedString::alive = 0;
  {
    TCStringList l;
    auto* x = new CountedString("x");
    auto* y = new CountedString("y");
    l.insert(x, 7);
    l.insert(y, 8);
    l.add("plain");
    EXPECT_EQ(l.tagAt(1), 8);
    EXPECT_EQ(CountedString::alive, 2);
    EXPECT_TRUE(l.remove(x));      // detached
    EXPECT_EQ(CountedString::alive, 2);
    delete x;
    // Removing x shifted y from index 1 to 0, so its position is looked up again. The item "plain"
    // is made by the list itself and is not a CountedString, so it never enters the count.
    l.atFree(l.indexOf(y));        // destroyed through the virtual destructor
    EXPECT_EQ(CountedString::alive, 0);
    l.insert(new CountedString("z"));
  }
  EXPECT_EQ(CountedString::alive, 0);
}

struct Node : TCNSStringNode {
  static int alive;
  explicit Node(const char* n) : TCNSStringNode(n) { ++alive; }
  ~Node() override { --alive; }
};
int Node::alive = 0;

// The root sits on the stack and counts too, giving 4 with a, b and c. Paths start below the root,
// so c is "a/b/c" without "root". Detaching a keeps its subtree alive; adding it back lets the
// root's destructor bring the count to 0.
TEST(Ownership, NamedTreeOwnsChildren) {
  Node::alive = 0;
  {
    Node root("root");
    Node* a = new Node("a");
    root.addChild(a);
    Node* b = new Node("b");
    a->addChild(b);
    b->addChild(new Node("c"));
    EXPECT_EQ(root.findPathNode("a/b/c"), b->child(0));
    EXPECT_EQ(root.findPathNode("a"), a);
    EXPECT_EQ(root.findPathNode("b"), nullptr);  // a single name finds a direct child only
    EXPECT_EQ(root.findPathNode("a/x"), nullptr);
    EXPECT_EQ(b->child(0)->pathName().str(), "a/b/c");
    TCNSStringNode* det = root.detachChild(a);
    EXPECT_EQ(Node::alive, 4);
    root.addChild(det);
  }
  EXPECT_EQ(Node::alive, 0);
}

// Sorted collection keyed by an int inside the item.
struct ByKey : TCSortedCollection<Counted> {
  const void* keyOf(const void* item) const override { return &static_cast<const Counted*>(item)->key; }
  // Receives the pointers that keyOf returns, not items, which is why find takes the address of a
  // plain int. Comparing instead of subtracting avoids overflow on distant keys.
  int compare(const void* a, const void* b) const override {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Frees the items while the ByKey part still exists; once a base destructor runs, virtual calls
  // no longer reach the overrides above.
  ~ByKey() override { freeAll(); }
};

TEST(Collections, SortedCollectionFindsByKeyAndRejectsDuplicates) {
  Counted::alive = 0;
  {
    ByKey c;
    for (int k : {5, 1, 9, 3}) c.insert(new Counted(k));
    int keys[4];
    for (int i = 0; i < 4; ++i) keys[i] = c.at(i)->key;
    EXPECT_EQ(keys[0], 1);
    EXPECT_EQ(keys[3], 9);
    int k = 3;
    ASSERT_NE(c.find(&k), nullptr);
    EXPECT_EQ(c.find(&k)->key, 3);
    int missing = 4;
    EXPECT_EQ(c.find(&missing), nullptr);
    Counted* dup = new Counted(5);
    // On a duplicate key insert returns -1 and ownership stays with the caller, so dup must be
    // deleted here; the count goes from 5 back to 4.
    EXPECT_EQ(c.insert(dup), -1);  // not taken
    delete dup;
    EXPECT_EQ(Counted::alive, 4);
  }
  EXPECT_EQ(Counted::alive, 0);
}

TEST(Collections, SortedVectorHoldsRecordsByValue) {
  struct Rec { char serial[8]; int reason; };
  // The comparator gets whole records but looks only at serial, so a search key needs no reason
  // filled in. Records are copied in, which lets the loop below reuse the single r.
  TCSortedVector v(sizeof(Rec), 4, 4, [](const void* a, const void* b) {
    return strcmp(static_cast<const Rec*>(a)->serial, static_cast<const Rec*>(b)->serial);
  }, false);
  Rec r{};
  for (const char* s : {"0C", "0A", "0B"}) {
    strcpy(r.serial, s);
    r.reason = s[1];
    EXPECT_GE(v.insert(&r), 0);
  }
  strcpy(r.serial, "0A");
  EXPECT_EQ(v.insert(&r), -1);
  EXPECT_EQ(v.getCount(), 3);
  EXPECT_STREQ(static_cast<Rec*>(v.at(0))->serial, "0A");
  Rec key{};
  strcpy(key.serial, "0B");
  ASSERT_NE(v.find(&key), nullptr);
  EXPECT_EQ(static_cast<Rec*>(v.find(&key))->reason, 'B');
  std::string f = rtltest::freshDir("vec") + "/v.bin";
  ASSERT_EQ(v.fileSave(f.c_str()), 0);
  TCSortedVector w(sizeof(Rec));
  ASSERT_EQ(w.fileLoad(f.c_str()), 0);
  EXPECT_EQ(w.getCount(), 3);
  EXPECT_EQ(memcmp(w.data(), v.data(), 3 * sizeof(Rec)), 0);
}

// Appends grow the storage geometrically: 200,000 items take a few dozen
// reallocations, not one per delta (which made long lists quadratic).
TEST(Collections, GrowthIsGeometric) {
  constexpr int kItems = 200000;
  TCNSCollection c(16, 8);
  c.setFreeItemFunc(defNoFreeItemFunc);
  int limits = 0;
  int limit = c.getLimit();
  for (int i = 0; i < kItems; ++i) {
    // The same address goes in each time; only the number of slots matters, and the no-free
    // function keeps the collection from deleting a stack variable.
    c.insert(&limit);
    if (c.getLimit() != limit) {
      limit = c.getLimit();
      ++limits;
    }
  }
  EXPECT_EQ(c.getCount(), kItems);
  // Growing from 16 by a fixed 8 would take 24,998 steps to hold 200,000 items, while doubling
  // takes 14 (16 * 2^14 = 262,144). A bound of 40 accepts any steady growth factor of about 1.27
  // or more.
  EXPECT_LE(limits, 40);

  TCVector v(sizeof(int), 16, 8);
  int moves = 0;
  const void* buffer = v.data();
  for (int i = 0; i < kItems; ++i) {
    v.insert(&i);
    // Only a changed address is seen, so storage extended in place is not counted as a move.
    if (v.data() != buffer) {
      buffer = v.data();
      ++moves;
    }
  }
  ASSERT_EQ(v.getCount(), kItems);
  EXPECT_EQ(*static_cast<int*>(v.at(kItems - 1)), kItems - 1);
  EXPECT_LE(moves, 40);
}

TEST(StringList, SplittingAndNameValue) {
  // Leading and doubled separators yield empty items, but a trailing one does not: "a,b," gives 2
  // items and ",a" gives 2. Empty text gives none.
  struct { const char* text; const char* seps; int count; const char* joined; } cases[] = {
      {"a,,b", ",", 3, "a||b"},
      {"a,b,", ",", 2, "a|b"},
      {",a", ",", 2, "|a"},
      {"", ",", 0, ""},
      {"a;b,c", ",;", 3, "a|b|c"},
      {"one", ",", 1, "one"},
  };
  for (const auto& c : cases) {
    TCStringList l;
    EXPECT_EQ(l.assignText(c.text, c.seps), c.count) << c.text;
    EXPECT_EQ(l.oneLine('|').str(), c.joined) << c.text;
  }
  TCStringList kv;
  kv.add("Name=Value=With=Equals");
  kv.add("Other=1");
  // The name ends at the first '=', so later ones stay in the value, and its case is ignored. For
  // find, the second argument decides whether case is ignored.
  EXPECT_EQ(kv.valueOf("name").str(), "Value=With=Equals");
  EXPECT_EQ(kv.valueOf("missing", "def").str(), "def");
  EXPECT_EQ(kv.find("other=1", true), 1);
  EXPECT_EQ(kv.find("other=1", false), -1);
}

TEST(StringList, TypedListMakesItsOwnItems) {
  CountedString::alive = 0;
  {
    TCTypedStringList<CountedString> l;
    l.add("a");
    l.assignText("b,c", ',', false, true);
    // Three live items show that "b,c" was appended after "a" rather than replacing it.
    EXPECT_EQ(CountedString::alive, 3);
    ASSERT_NE(l.byName("c"), nullptr);
    CountedString* b = l.atRemove(1);
    EXPECT_EQ(CountedString::alive, 3);
    delete b;
  }
  EXPECT_EQ(CountedString::alive, 0);
}

struct WeightedString : TCString {
  int weight;
  WeightedString(const char* s, int w) : TCString(s), weight(w) {}
};

struct UniqueString : TCString {
  explicit UniqueString(const char* s) : TCString(s) {}
  UniqueString(const UniqueString&) = delete;
};

// These traits look only at declarations, so the list must withdraw its copy operations for an
// item type that cannot be copied, not merely fail inside their bodies.
static_assert(!std::is_copy_constructible_v<TCTypedStringList<UniqueString>>);
static_assert(!std::is_copy_assignable_v<TCTypedStringList<UniqueString>>);

TEST(StringList, TypedListCopiesCloneItemsWithTheirType) {
  TCTypedStringList<WeightedString> l;
  l.insert(new WeightedString("light", 1), 7);
  l.insert(new WeightedString("heavy", 1000));
  TCTypedStringList<WeightedString> copy(l);
  TCTypedStringList<WeightedString> assigned;
  // An item already in the target must be gone after the assignment; the count of 2 below checks
  // that.
  assigned.insert(new WeightedString("old", 5));
  assigned = l;
  for (const TCTypedStringList<WeightedString>* c : {&copy, &assigned}) {
    ASSERT_EQ(c->count(), 2);
    for (int i = 0; i < 2; ++i) {
      // The cast to TCString first makes dynamic_cast test the real runtime type; from
      // WeightedString* to itself it would check nothing. A clone sliced to a plain TCString would
      // fail here.
      ASSERT_NE(dynamic_cast<WeightedString*>(static_cast<TCString*>(c->at(i))), nullptr);
      EXPECT_NE(c->at(i), l.at(i));  // its own item
      EXPECT_EQ(c->at(i)->str(), l.at(i)->str());
      EXPECT_EQ(c->at(i)->weight, l.at(i)->weight);
      EXPECT_EQ(c->tagAt(i), l.tagAt(i));
    }
  }
  copy.at(1)->weight = 2;
  EXPECT_EQ(l.at(1)->weight, 1000);
}

TEST(StringList, SortedListFindsAndKeepsOrder) {
  TCSortedStringList l(true);
  // The order ignores case beyond ASCII too. By raw UTF-8 bytes "андрій" would come last, since
  // capital Cyrillic letters sort before small ones.
  for (const char* s : {"Ярослав", "андрій", "Борис", "ANNA"}) l.add(s);
  EXPECT_STREQ(l.textAt(0), "ANNA");
  EXPECT_STREQ(l.textAt(1), "андрій");
  EXPECT_STREQ(l.textAt(3), "Ярослав");
  EXPECT_EQ(l.find("БОРИС"), 2);
  EXPECT_EQ(l.find("Ганна"), -1);
}

TEST(StringList, SaveAndLoadFile) {
  std::string f = rtltest::freshDir("list") + "/lines.txt";
  TCStringList l;
  l.add("перший");
  l.add("");
  l.add("third=3");
  EXPECT_EQ(l.saveToFile(f.c_str()), 3);
  TCStringList r;
  // The empty middle line survives the round trip as an item of its own, so 3 lines come back; a
  // file that cannot be opened gives a negative result.
  EXPECT_EQ(r.loadFromFile(f.c_str()), 3);
  EXPECT_EQ(r.oneLine('|').str(), "перший||third=3");
  EXPECT_LT(r.loadFromFile((f + ".missing").c_str()), 0);
}

TEST(Streams, StringsAndShortReads) {
  TCMemoryIOStream s;
  EXPECT_TRUE(s.writeString(TCString("Ім'я")));
  EXPECT_TRUE(s.writeString(TCString("")));
  s.rewind();
  TCString a, b, c;
  EXPECT_TRUE(s.readString(a));
  EXPECT_TRUE(s.readString(b));
  EXPECT_EQ(a.str(), "Ім'я");
  EXPECT_EQ(b.str(), "");
  // The false result tells the end of the data from a stored empty string, which was read
  // successfully just before.
  EXPECT_FALSE(s.readString(c));  // nothing left
  TCMemoryIOStream bad;
  bad.writeUInt32(100);           // a length beyond the data
  bad.write("abc", 3);
  bad.rewind();
  EXPECT_FALSE(bad.readString(c));
}

}  // namespace
