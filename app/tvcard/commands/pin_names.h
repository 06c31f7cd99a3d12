// What each pin of the filters is, in the crossbar's words ("tuner video",
// "S-Video", "audio decoder" ...): the crossbar's pins by the types its pin
// information gives, the tuner's by which medium of its capabilities each
// carries. For info and graph, which otherwise show only indexes and mediums.
#pragma once

#include "app/ksclient/filter.h"

#include <string>
#include <vector>

namespace tvcard {

// Per filter, per pin: its name, "" where the filter does not say.
std::vector<std::vector<std::string>> pin_names(const std::vector<ks::Filter>& filters);

} // namespace tvcard
