// SPDX-License-Identifier: MIT
// Space groups in C++: the error of an unknown name, the lists of a crystal
// against the lattice's own list less the group's absences, and the bounds
// of a list. The groups' questions are held against cctbx in the Python
// tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "space_group.h"

namespace {

using latcalc::index_error;
using latcalc::indices;
using latcalc::merge;
using latcalc::space_group;

TEST(SpaceGroup, AnUnknownNameIsAnErrorThatNamesItAndTheNearest) {
  const auto g = space_group::named("Fd3x");
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().name, "Fd3x");
  EXPECT_EQ(g.error().nearest, (std::vector<std::string>{"Fd-3", "Fd-3m", "Fd-3c"}));
  try {
    (void)g.value();
    FAIL();
  } catch (const latcalc::bad_expected_access<latcalc::unknown_space_group>& e) {
    EXPECT_STREQ(e.what(), "unknown space group 'Fd3x'; the nearest names: Fd-3, Fd-3m, Fd-3c");
  }
  const std::vector<space_group> all = space_group::every_setting();
  EXPECT_GE(all.size(), 530u);
  for (const space_group& s : all) {
    const auto again = space_group::named(s.hm());
    ASSERT_TRUE(again) << s.hm();
    EXPECT_TRUE(*again == s) << s.hm();
  }
}

TEST(SpaceGroup, ListsAreTheLatticesLessTheAbsences) {
  struct Case {
    latcalc::cell cell;
    const char* group;
    latcalc::centring lattice;
  };
  const Case cases[] = {
      {*latcalc::cell::cubic(5.4309), "Fd-3m", latcalc::centring::F},
      {*latcalc::cell::hexagonal(4.9896, 17.061), "R-3c", latcalc::centring::R},
      {*latcalc::cell::monoclinic(5.679, 15.202, 6.522, 118.43), "C2/c", latcalc::centring::C},
      {*latcalc::cell::triclinic(5, 6, 7, 80, 85, 95), "P-1", latcalc::centring::P},
  };
  for (const Case& x : cases) {
    const space_group g = *space_group::named(x.group);
    const double d_min = 0.9;
    std::vector<latcalc::reflection> lattice = *x.cell.reflections(d_min, x.lattice);
    std::erase_if(lattice, [&](const latcalc::reflection& r) { return g.is_absent(r.hkl); });
    const auto listed = latcalc::reflections(x.cell, d_min, g);
    ASSERT_TRUE(listed) << x.group;
    ASSERT_EQ(listed->size(), lattice.size()) << x.group;
    for (std::size_t i = 0; i < lattice.size(); ++i) {
      EXPECT_TRUE(listed->at(i).hkl.h == lattice[i].hkl.h && listed->at(i).hkl.k == lattice[i].hkl.k &&
                  listed->at(i).hkl.l == lattice[i].hkl.l && listed->at(i).d == lattice[i].d)
          << x.group << " " << i;
    }
    // Merged, each orbit once, in the asymmetric unit, the multiplicities
    // adding up to the whole list; the lines hold the same.
    const auto merged = latcalc::reflections(x.cell, d_min, g, merge::laue);
    std::size_t held = 0;
    for (const latcalc::reflection& r : *merged) {
      EXPECT_TRUE(g.in_asymmetric_unit(r.hkl));
      held += g.multiplicity(r.hkl);
    }
    EXPECT_EQ(held, lattice.size()) << x.group;
    EXPECT_EQ(latcalc::reflections(x.cell, d_min, g, merge::friedel)->size(), lattice.size() / 2);
    std::size_t in_lines = 0;
    const auto lines = latcalc::powder_lines(x.cell, d_min, g);
    for (const latcalc::crystal_line& line : *lines) in_lines += line.multiplicity;
    EXPECT_EQ(in_lines, lattice.size());
  }
}

TEST(SpaceGroup, ListsAreRefusedWhereTheGroupDoesNotFitOrTheyWouldBeTooLong) {
  const space_group diamond = *space_group::named("Fd-3m");
  EXPECT_EQ(latcalc::reflections(*latcalc::cell::tetragonal(5, 6), 1, diamond).error(), index_error::misfit);
  EXPECT_EQ(latcalc::powder_lines(*latcalc::cell::tetragonal(5, 6), 1, diamond).error(), index_error::misfit);
  EXPECT_EQ(latcalc::reflections(*latcalc::cell::cubic(5), -1, diamond).error(), index_error::bad_resolution);
  // About 1.1e8 triples in the sphere: too many to list, few enough merged.
  const latcalc::cell c = *latcalc::cell::cubic(5.4309);
  const double d_min = 0.0197;
  EXPECT_EQ(latcalc::reflections(c, d_min, diamond).error(), index_error::too_many);
  std::size_t n = 0;
  EXPECT_EQ(latcalc::for_each_reflection(
                c, d_min, diamond, merge::laue, [&](const latcalc::reflection&) { ++n; }, [] {}),
            index_error::none);
  EXPECT_GT(n, 400'000u);
}

}  // namespace
