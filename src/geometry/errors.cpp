// SPDX-License-Identifier: MIT
// The sentences of the library's errors.
#include "errors.h"

namespace latcalc {

// Turns an error code into a fixed English sentence, alone or fitted to the question that was
// asked. The form with a question rewords only the pairs where the general sentence would mislead
// or say too much, and passes the rest to the form with the error alone. Both return string
// literals, so the caller frees nothing and the pointer stays valid, as what() in errors.h needs.
const char* describe(index_error error) {
  // There is no default here, so that a compiler can warn of an enumerator without a sentence.
  switch (error) {
    // The limits are spelled out in the text: if index_min or index_max changes, this sentence and
    // the one for reflections below must follow by hand.
    case index_error::out_of_range: return "an index is outside -32768 to 32767";
    case index_error::zero_plane: return "the plane (0 0 0) has no spacing and makes no angle";
    case index_error::zero_axis: return "the zone axis [0 0 0] makes no angle";
    case index_error::size_mismatch: return "the arrays of indices and of results differ in length";
    case index_error::underflow: return "the answer lies below the range of a double (underflow)";
    case index_error::overflow: return "the answer lies beyond the range of a double (overflow)";
    // Bragg's law gives sin(theta) = lambda / 2d: with lambda = 2.5 and d = 1 that is 1.25, which
    // no angle has.
    case index_error::unreachable: return "the wavelength cannot reach these planes (lambda > 2d)";
    case index_error::bad_wavelength: return "the wavelength, energy or voltage is not finite and positive";
    case index_error::unknown_line:
      return "no such X-ray line: the lines named are Ka1, Ka2, Kb and Ka of Cr, Fe, Co, Cu, Mo and Ag, as CuKa1";
    case index_error::not_hexagonal: return "four indices belong to hexagonal cells";
    case index_error::third_index: return "the third of four indices is not minus the sum of the first two";
    case index_error::not_rhombohedral: return "the cell is not rhombohedral";
    // For example, (1 0 1) gives -1 + 0 + 1 = 0 and belongs to the lattice, while (1 0 0) gives -1
    // and does not.
    case index_error::not_obverse:
      return "-H + K + L is not a multiple of 3: no plane of the rhombohedral lattice in the obverse setting";
    case index_error::parallel: return "the two triples are parallel: they define no zone";
    case index_error::bad_resolution: return "d_min is not a finite positive length";
    case index_error::too_many: return "the list would hold more than 20000000 reflections (max_reflections)";
    case index_error::misfit: return "the space group's symmetry does not fit the cell";
    case index_error::no_factor: return "an element of the structure has no scattering factor for the radiation";
    case index_error::none: break;
  }
  // Reached for none, and for a value that is no enumerator.
  return "no error";
}

const char* describe(index_error error, question asked) {
  const bool of_spacing = asked == question::spacing;
  switch (error) {
    case index_error::out_of_range:
      if (asked == question::reflections) return "the list needs indices beyond -32768 to 32767";
      break;
    case index_error::not_hexagonal:
      if (asked == question::reflections) return "the centring R belongs to hexagonal axes";
      break;
    // This case returns for every question, so the general sentence, which names both spacing and
    // angle, is not reached from here.
    case index_error::zero_plane:
      if (asked == question::d_star_sq || asked == question::two_theta) return "the plane (0 0 0) has no spacing";
      return of_spacing ? "the plane (0 0 0) has no spacing" : "the plane (0 0 0) makes no angle";
    case index_error::third_index:
      return asked == question::zone_angle ? "t is not -(u + v) in [u v t w]" : "i is not -(h + k) in (h k i l)";
    case index_error::underflow:
      if (of_spacing) return "the spacing lies below the range of a double (underflow)";
      if (asked == question::volume) return "the volume lies below the range of a double (underflow)";
      break;
    // A spacing gets the general sentence here, unlike for underflow.
    case index_error::overflow:
      if (asked == question::volume) return "the volume lies beyond the range of a double (overflow)";
      break;
    default: break;
  }
  // Each break above ends here, with the general sentence.
  return describe(error);
}

}  // namespace latcalc
