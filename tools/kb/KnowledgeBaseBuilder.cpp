#include "tools/kb/KnowledgeBaseBuilder.h"

#include <stdexcept>

namespace kb {

void build(const BuildOptions &)
{
    throw std::runtime_error("not built yet");
}

} // namespace kb
