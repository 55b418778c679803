/*
 * Collects one suite's ring classes by filtering the size-group lists in order; lookup by name
 * takes the first match.
 */
#include "exp_checks.h"

#include "exp_classes.h"

namespace cryptolib::test {

std::vector<ExpClass> ExpClasses(ExpSuite suite) {
  std::vector<ExpClass> out;
  for (auto group : {&ExpClasses256To1024, &ExpClasses1536To3072, &ExpClasses3584To16384}) {
    for (ExpClass& c : group()) {
      if (c.suite == suite) out.push_back(std::move(c));
    }
  }
  return out;
}

ExpClass FindExpClass(ExpSuite suite, const std::string& name) {
  for (ExpClass& c : ExpClasses(suite)) {
    if (c.name == name) return c;
  }
  ADD_FAILURE() << "no ring class " << name;
  // ADD_FAILURE does not stop the caller, and this empty class has null make pointers.
  return {};
}

std::string ExpClassName(const ::testing::TestParamInfo<ExpClass>& info) { return info.param.name; }

}  // namespace cryptolib::test
