/* SPDX-License-Identifier: MIT */
/* A plain C filter to set the command line beside: triples read from
   standard input with strtol, the spacing (or, given a wavelength, 2 theta)
   of a triclinic cell from its reciprocal metric, and a tab-separated line
   written with snprintf's %.6g through stdio's buffer.
   Usage: filter a b c alpha beta gamma [wavelength] <triples */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc < 7) return 2;
  double p[6];
  for (int i = 0; i < 6; ++i) p[i] = strtod(argv[i + 1], NULL);
  const double lambda = argc > 7 ? strtod(argv[7], NULL) : 0;
  const double r = M_PI / 180, ca = cos(p[3] * r), cb = cos(p[4] * r), cg = cos(p[5] * r);
  const double sa = sin(p[3] * r), sb = sin(p[4] * r), sg = sin(p[5] * r);
  const double a = p[0], b = p[1], c = p[2];
  const double V2 = a * a * b * b * c * c * (1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  /* G* = adj(G) / V^2 (International Tables Vol. B, sect. 1.1.2). */
  const double s11 = b * b * c * c * sa * sa / V2, s22 = a * a * c * c * sb * sb / V2, s33 = a * a * b * b * sg * sg / V2;
  const double s12 = a * b * c * c * (ca * cb - cg) / V2, s13 = a * b * b * c * (cg * ca - cb) / V2;
  const double s23 = a * a * b * c * (cb * cg - ca) / V2;
  char line[256], out[128];
  if (fgets(line, sizeof line, stdin) == NULL) return 0;
  fputs(lambda > 0 ? "h\tk\tl\ttwo_theta\n" : "h\tk\tl\td\n", stdout);
  do {
    char* at = line;
    const long h = strtol(at, &at, 10), k = strtol(at, &at, 10), l = strtol(at, &at, 10);
    const double q = s11 * h * h + s22 * k * k + s33 * l * l + 2 * (s12 * h * k + s13 * h * l + s23 * k * l);
    const double d = 1 / sqrt(q);
    const double x = lambda > 0 ? 2 * asin(lambda / (2 * d)) / r : d;
    const int n = snprintf(out, sizeof out, "%ld\t%ld\t%ld\t%.6g\n", h, k, l, x);
    fwrite(out, 1, (size_t)n, stdout);
  } while (fgets(line, sizeof line, stdin) != NULL);
  return 0;
}
