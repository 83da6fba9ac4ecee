// Compiled in one layer of a program with the header named by
// LAYER_PROBE_HEADER: a header of the layer itself must be found, a header of
// a layer it does not use must not.
#include LAYER_PROBE_HEADER
