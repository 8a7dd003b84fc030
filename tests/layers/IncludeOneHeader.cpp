// Compiled alone with one library's view of the tree: HEADER is a header of that library or of a
// layer above it.
#include HEADER
