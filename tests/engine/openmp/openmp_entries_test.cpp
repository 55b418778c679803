// The OpenMP entries the engine module calls through: run as a team of one
// they keep the runtime's protocol (the sections in order, then 0; thread 0
// of 1), and resolved from GCC's runtime they are the runtime's own
// functions, all or none.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/openmp_entries.h"

namespace {

using velmar::OneThreadOpenMpEntries;
using velmar::OpenMpEntries;
using velmar::ResolveOpenMpEntries;

// A parallel-sections body as the compiler writes it: ask for section
// numbers until 0, then end without waiting. Records what it was given.
struct SectionsRun {
  explicit SectionsRun(const OpenMpEntries* e) : entries(e) {}
  const OpenMpEntries* entries;
  std::vector<unsigned> visited;
  std::thread::id thread;
  int threadNum = -1, numThreads = -1, inParallel = -1, activeLevel = -1;
  unsigned nestedCount = 0;  // > 0: each section opens a region of its own
  std::vector<unsigned> nestedVisited;
};

void NestedBody(void* data) {
  auto* run = static_cast<SectionsRun*>(data);
  for (unsigned s = run->entries->sectionsNext(); s != 0; s = run->entries->sectionsNext())
    run->nestedVisited.push_back(s);
  run->entries->sectionsEndNowait();
}

void SectionsBody(void* data) {
  auto* run = static_cast<SectionsRun*>(data);
  const OpenMpEntries& e = *run->entries;
  run->thread = std::this_thread::get_id();
  run->threadNum = e.threadNum();
  run->numThreads = e.numThreads();
  run->inParallel = e.inParallel();
  run->activeLevel = e.activeLevel();
  for (unsigned s = e.sectionsNext(); s != 0; s = e.sectionsNext()) {
    run->visited.push_back(s);
    if (run->nestedCount != 0) e.parallelSections(NestedBody, run, 2, run->nestedCount, 0);
  }
  e.sectionsEndNowait();
  e.barrier();
}

TEST(OneThreadOpenMp, SectionsRunInOrderOnTheCallingThread) {
  struct Case {
    unsigned count, nestedCount;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {5, 0}, {2, 3}, {3, 1}};
  const OpenMpEntries& e = OneThreadOpenMpEntries();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " sections, " + std::to_string(c.nestedCount) + " nested");
    SectionsRun run(&e);
    run.nestedCount = c.nestedCount;
    e.parallelSections(SectionsBody, &run, 2, c.count, 0);
    std::vector<unsigned> expected, expectedNested;
    for (unsigned s = 1; s <= c.count; ++s) {
      expected.push_back(s);
      for (unsigned n = 1; n <= c.nestedCount; ++n) expectedNested.push_back(n);
    }
    EXPECT_EQ(run.visited, expected);
    EXPECT_EQ(run.nestedVisited, expectedNested);
    EXPECT_EQ(run.thread, std::this_thread::get_id());
    EXPECT_EQ(run.threadNum, 0);
    EXPECT_EQ(run.numThreads, 1);
    EXPECT_EQ(run.inParallel, 0);
    EXPECT_EQ(run.activeLevel, 0);
    // Outside any region the sections are spent.
    EXPECT_EQ(e.sectionsNext(), 0u);
  }
}

TEST(OneThreadOpenMp, ParallelRunsTheBodyOnceAndKeepsTheLevelLimit) {
  const OpenMpEntries& e = OneThreadOpenMpEntries();
  int runs = 0;
  e.parallel([](void* data) { ++*static_cast<int*>(data); }, &runs, 4, 0);
  EXPECT_EQ(runs, 1);
  const int saved = e.maxActiveLevels();
  e.setMaxActiveLevels(3);
  EXPECT_EQ(e.maxActiveLevels(), 3);
  e.setMaxActiveLevels(-1);  // ignored, as the runtime ignores it
  EXPECT_EQ(e.maxActiveLevels(), 3);
  e.setMaxActiveLevels(saved);
  EXPECT_EQ(e.maxActiveLevels(), saved);
}

// GCC's runtime, found by its soname as the engine module finds it.
void* Runtime() {
  static void* handle = dlopen("libgomp.so.1", RTLD_NOW | RTLD_LOCAL);
  return handle;
}

void* FindInRuntime(void* handle, const char* name, const char* version) { return dlvsym(handle, name, version); }

TEST(ResolvedOpenMp, EntriesAreTheRuntimesFunctions) {
  ASSERT_NE(Runtime(), nullptr) << dlerror();
  OpenMpEntries e{};
  ASSERT_TRUE(ResolveOpenMpEntries(FindInRuntime, Runtime(), e));
  EXPECT_EQ(reinterpret_cast<void*>(e.parallel), dlsym(Runtime(), "GOMP_parallel"));
  EXPECT_EQ(reinterpret_cast<void*>(e.parallelSections), dlsym(Runtime(), "GOMP_parallel_sections"));
  EXPECT_EQ(reinterpret_cast<void*>(e.sectionsNext), dlsym(Runtime(), "GOMP_sections_next"));
  EXPECT_EQ(reinterpret_cast<void*>(e.threadNum), dlsym(Runtime(), "omp_get_thread_num"));
  EXPECT_EQ(reinterpret_cast<void*>(e.setMaxActiveLevels), dlsym(Runtime(), "omp_set_max_active_levels"));

  // A team of two through the resolved entries: every member asks the
  // runtime who it is, and the sections are shared out among them.
  struct Team {
    explicit Team(const OpenMpEntries* e) : entries(e) {}
    const OpenMpEntries* entries;
    std::mutex lock;
    std::set<int> members;
    std::multiset<unsigned> sections;
    int size = 0;
  } team(&e);
  e.parallelSections(
      [](void* data) {
        auto* t = static_cast<Team*>(data);
        const int me = t->entries->threadNum(), size = t->entries->numThreads();
        std::vector<unsigned> mine;
        for (unsigned s = t->entries->sectionsNext(); s != 0; s = t->entries->sectionsNext()) mine.push_back(s);
        t->entries->sectionsEndNowait();
        std::lock_guard<std::mutex> guard(t->lock);
        t->members.insert(me);
        t->size = size;
        t->sections.insert(mine.begin(), mine.end());
      },
      &team, 2, 4, 0);
  EXPECT_GE(team.size, 1);
  EXPECT_EQ(static_cast<int>(team.members.size()), team.size);
  EXPECT_EQ(team.sections, (std::multiset<unsigned>{1, 2, 3, 4}));
}

// One entry missing: nothing of the runtime is taken.
TEST(ResolvedOpenMp, AnyMissingEntryGivesNone) {
  ASSERT_NE(Runtime(), nullptr) << dlerror();
  const char* names[] = {"GOMP_parallel",         "GOMP_parallel_sections", "GOMP_sections_next",
                         "GOMP_sections_end_nowait", "GOMP_barrier",        "omp_in_parallel",
                         "omp_get_thread_num",    "omp_get_num_threads",    "omp_get_active_level",
                         "omp_get_max_active_levels", "omp_set_max_active_levels"};
  for (const char* missing : names) {
    SCOPED_TRACE(missing);
    struct Context {
      const char* missing;
      int asked = 0;
    } context{missing};
    auto lookup = [](void* data, const char* name, const char* version) -> void* {
      auto* c = static_cast<Context*>(data);
      ++c->asked;
      return std::string(name) == c->missing ? nullptr : dlvsym(Runtime(), name, version);
    };
    OpenMpEntries e = OneThreadOpenMpEntries();
    EXPECT_FALSE(ResolveOpenMpEntries(lookup, &context, e));
    EXPECT_GT(context.asked, 0);
    EXPECT_EQ(e.parallel, OneThreadOpenMpEntries().parallel) << "left as it was";
    EXPECT_EQ(e.threadNum, OneThreadOpenMpEntries().threadNum);
  }
}

}  // namespace
