// Fault kind allocation: a pool or IRP allocation the host kernel refuses.
#include "card/faults/kinds/kind_parts.h"

#include <nlohmann/json.hpp>

namespace card {

namespace {

const Choice<std::optional<hk::AllocationKind>> kAllocationChoices[] = {
    {"any", std::nullopt}, {"pool", hk::AllocationKind::Pool}, {"irp", hk::AllocationKind::Irp}};

} // namespace

FaultKind allocation_kind() {
    return FaultKind{
        .name = "allocation",
        .members = {"what", "tag", "image"},
        .arming = FaultArming::AboveCard,
        .help = "a pool or IRP allocation refused: \"what\" any (default), pool or irp; \"tag\" "
                "(four characters); \"image\" (plimtor or vandik)",
        .example = R"({"kind": "allocation", "what": "irp", "tag": "Irp ", "image": "plimtor",
                       "at": 2, "count": 0})",
        .is =
            [](const FaultSite& what) { return std::holds_alternative<PoolAllocationFault>(what); },
        .read = [](const FaultMemberReader& in, const json& j, const JsonPath& path) -> FaultSite {
            PoolAllocationFault f;
            f.kind = in.choice_or(j, path, "what", kAllocationChoices, "an allocation kind",
                                  std::optional<hk::AllocationKind>());
            if (const json* tag = in.member(j, "tag")) {
                const JsonPath where = down(path, "tag");
                const std::string& t = in.text(*tag, where, "a pool tag");
                if (t.size() != 4)
                    in.fail(where,
                            shown(*tag) + " is not a pool tag of four characters (\"Wdm \")");
                f.tag = NT_MAKE_TAG(t[0], t[1], t[2], t[3]);
            }
            if (const json* image = in.member(j, "image")) {
                const JsonPath where = down(path, "image");
                const std::string& name = in.text(*image, where, "an image name");
                if (name.empty())
                    in.fail(where, "an image name is not empty (\"plimtor\")");
                f.image = name;
            }
            return f;
        },
        .write =
            [](const FaultSite& what, ordered_json& out) {
                const auto& f = std::get<PoolAllocationFault>(what);
                out["what"] = std::string(name_of(kAllocationChoices, f.kind));
                if (f.tag)
                    out["tag"] = hk::tag_text(*f.tag);
                if (f.image)
                    out["image"] = *f.image;
            },
        .what =
            [](const FaultSite& what) {
                const auto& f = std::get<PoolAllocationFault>(what);
                std::string text = " " + std::string(name_of(kAllocationChoices, f.kind));
                if (f.tag)
                    text += " tag '" + hk::tag_text(*f.tag) + "'";
                if (f.image)
                    text += " of " + *f.image;
                return text;
            },
        .problem = nullptr,
        .never_fires = [](const FaultSite& what,
                          const FaultReach& reach) -> std::optional<std::string> {
            const auto& f = std::get<PoolAllocationFault>(what);
            if (!f.image || reach.image_loaded(*f.image))
                return std::nullopt;
            return "no image \"" + *f.image + "\" is loaded (the drivers are plimtor and vandik)";
        },
    };
}

} // namespace card
