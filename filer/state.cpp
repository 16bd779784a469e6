// The filer's one state record.
#include "filer/filer.h"

namespace zorv::filer {
namespace {
FilerState& Record() {
    static FilerState state;
    return state;
}
} // namespace

FilerState& Filer() {
    return Record();
}

void ResetFiler() {
    Record() = FilerState{};
}

} // namespace zorv::filer
