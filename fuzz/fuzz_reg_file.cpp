// .reg files are outside input (a user's editor, another machine's export):
// the reader must refuse anything malformed with a message, and whatever it
// accepts must write out and read back to the same tree.
#include "fuzz/fuzz_check.h"
#include "platform/kernel/registry/reg_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    hk::RegResult<hk::RegFileContents> read = hk::parse_reg_text(text);
    if (!read) {
        fuzzcheck::require(!read.error().message.empty(), "a refusal without a message");
        return 0;
    }
    hk::RegResult<std::string> written = hk::format_reg_text(*read->key, read->key_path);
    if (!written)
        return 0; // names no .reg file can carry are refused on writing
    hk::RegResult<hk::RegFileContents> again = hk::parse_reg_text(*written);
    fuzzcheck::require(again.ok(), "a written file does not read back",
                       again.ok() ? std::string() : again.error().to_string() + "\n" + *written);
    fuzzcheck::require(again->key->same_contents(*read->key), "the tree changed on the way",
                       *written);
    fuzzcheck::require(again->key_path == read->key_path, "the key path changed on the way",
                       read->key_path + " -> " + again->key_path);
    return 0;
}
