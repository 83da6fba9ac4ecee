// Compiled as part of one server layer with the header named by
// LAYER_PROBE_HEADER: a header of the layer itself must be found, a header of
// the layer above it must not.
#include LAYER_PROBE_HEADER
