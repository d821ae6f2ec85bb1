// The module is the union of its layers; this unit only gives the shared library a
// translation unit of its own so that the layers are linked in whole.
namespace nux {
const char* ModuleName() { return "Nuxlib"; }
} // namespace nux
