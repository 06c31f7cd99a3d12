// Channel files: the stations a scan found, in the dvbv5 channel-file format
// that dvbv5-zap and its kin read, or one line a station in the zap tools'
// colon-separated form; and tuning back from either. ATSC frequencies in the
// files are the channels' centre frequencies, as those tools use them; analog
// ones the visual carrier. tvcard tunes the plan's frequency of the channel.
#pragma once

#include "card/air/air.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvcard {

enum class ChannelFileFormat { Dvbv5, Zap };

struct ChannelFileEntry {
    std::string name;
    unsigned channel = 0;
    std::uint32_t frequency = 0; // the plan's (visual carrier) frequency
    card::Modulation modulation = card::Modulation::Vsb8;
    card::Connector connector = card::Connector::Outside;
};

std::string channel_file_text(const std::vector<ChannelFileEntry>& entries,
                              ChannelFileFormat format);
// Throws CommandError when the file cannot be written.
void write_channel_file(const std::string& path, const std::vector<ChannelFileEntry>& entries,
                        ChannelFileFormat format);

// Either format, told apart by its lines. Throws UsageError naming the line
// of an entry that does not read.
std::vector<ChannelFileEntry> read_channel_file(const std::string& path);
std::vector<ChannelFileEntry> parse_channel_file(const std::string& text, const std::string& name);

// The entry called `name` (any case), or a CommandError listing what there is.
const ChannelFileEntry& find_channel_entry(const std::vector<ChannelFileEntry>& entries,
                                           const std::string& name, const std::string& where);

} // namespace tvcard
