// Help topic "registry": the devices' settings, the .reg files that hold
// them and the values the drivers read.
#include "app/tvcard/help/help_model.h"

namespace tvcard::help {

TopicPage registry_topic() {
    return {
        .name = "registry",
        .title = "THE REGISTRY",
        .summary = "the drivers' settings under DriverData, and .reg files",
        .body = {
            Paragraph{"Each device's driver reads its settings from the device's driver key, "
                      "under its subkey DriverData, when the device starts. The built-in card "
                      "has the values the INF files install (plimtor.inf, vandik.inf). "
                      "--registry FILE.reg gives the tuner device's driver key from a file, "
                      "--xbar-registry FILE.reg the crossbar's; what the drivers write is saved "
                      "back to the file when tvcard ends, into the file as it is then, so that "
                      "what others saved there meanwhile stays (one file may serve both), and in "
                      "the form it was read: its encoding, line ends, value order and ';' "
                      "comments (a comment stays before the key or value it stood before). "
                      "--store DIR boots the devices as the "
                      "installer alvenor put them in the device store DIR, each driver key from "
                      "the store's own .reg file."},
            Paragraph{"A .reg file is a \"Windows Registry Editor Version 5.00\" file as the "
                      "platform's registry editor imports and exports it: the header line, then "
                      "sections [KEY PATH] with \"Name\"=dword:XXXXXXXX (hexadecimal), "
                      "\"Name\"=\"text\" or hex: values. The shortest key path in the file is the "
                      "driver key (the tuner is ...\\Class\\{4d36e96c-e325-11ce-bfc1-"
                      "08002be10318}\\0000 on the built-in card, the crossbar \\0001); the "
                      "settings are in its DriverData subkey. UTF-8 or UTF-16 with a byte "
                      "order mark, CRLF or LF, ';' comment lines. A malformed file is refused "
                      "with its line number before anything boots."},
            Paragraph{"tvcard registry export [--crossbar] FILE.reg writes a starter file: the "
                      "tuner's driver key (with --crossbar the crossbar's) as the device boots "
                      "it, from the built-in card, from --registry or --xbar-registry, or with "
                      "--store from the device store; it does not write over a file that "
                      "exists. A --registry or --xbar-registry file that does not exist is "
                      "refused with the export command that makes it."},
            Paragraph{"The tuner driver (plimtor) reads, in this order:"},
            Definitions{
                {{"TunerType",
                  "the standards and modes: 1 NTSC-M, 2 NTSC-M Japan, 3 PAL-B, 4 PAL-I (TV "
                  "only, one input), 5 NTSC-M with ATSC and two inputs (the built-in card). Only "
                  "the first byte counts; any other value and the device fails to start."},
                 {"TunerBrand",
                  "the tuner module: 6 the card's 1236D-class module (the built-in card), whose "
                  "band bytes follow the input and the mode; 5 Temic and any other value fixed "
                  "band bytes."},
                 {"TunerI2CAddress",
                  "the tuner module's bus address, write form: C2 (the first byte counts). "
                  "Nothing answers at another address on the built-in card."},
                 {"TunerInput",
                  "the antenna connector it starts on: 0 outside, 1 inside. The driver writes it "
                  "back whenever the input is set."},
                 {"TunerMode",
                  "the mode it starts in: 1 TV, 16 ATSC (with TunerBrand 6 the demodulator is "
                  "set up at start)."},
                 {"TrackingTimeMilliSec",
                  "the demodulator's tracking period in milliseconds: 250. tvcard watch polls at "
                  "this period."}}},
            Paragraph{"When one of the first five cannot be read, the tuner driver falls back "
                      "to its defaults for all of them (type 1, brand 5, address C2, input 0, "
                      "mode 1) and the values read after it replace their defaults again."},
            Paragraph{"The crossbar driver (vandik) reads:"},
            Definitions{
                {{"LastVideoSource",
                  "the video route it starts with: 0 S-Video, 1 tuner video (the built-in card), "
                  "2 composite; anything else becomes 1. Written after every accepted route."},
                 {"AudioType",
                  "the audio hardware: 0 the GPIO audio switch (also when missing), 1 the BTSC "
                  "processor (the built-in card), 2 none."}}},
            ExampleFile{"tuner.reg",
                        R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4d36e96c-e325-11ce-bfc1-08002be10318}\0000]
"DevLoader"="*ntkern"
"NTMPDriver"="plimtor.sys"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4d36e96c-e325-11ce-bfc1-08002be10318}\0000\DriverData]
"TunerType"=dword:00000005
"TunerBrand"=dword:00000006
"TunerI2CAddress"=dword:000000c2
"TunerInput"=dword:00000001
"TunerMode"=dword:00000010
"TrackingTimeMilliSec"=dword:000001f4
)"},
            ExampleFile{"crossbar.reg",
                        R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4d36e96c-e325-11ce-bfc1-08002be10318}\0001]
"DevLoader"="*ntkern"
"NTMPDriver"="vandik.sys"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4d36e96c-e325-11ce-bfc1-08002be10318}\0001\DriverData]
; the driver drives the GPIO audio switch, not the BTSC processor
"LastVideoSource"=dword:00000002
"AudioType"=dword:00000000
)"},
            Examples{{{"rm -f starter.reg; tvcard registry export starter.reg && grep TunerType "
                       "starter.reg",
                       "the built-in card's tuner settings in a file to edit"},
                      {"tvcard --registry tuner.reg status",
                       "starts in ATSC mode on the inside connector"},
                      {"tvcard --registry tuner.reg input outside && grep TunerInput tuner.reg",
                       "the driver saved the new input in the file"},
                      {"printf 'tune --channel 27\\nwatch 1\\n' | tvcard --registry tuner.reg "
                       "run -",
                       "KDDD-DT watched every 500 ms"},
                      {"tvcard --xbar-registry crossbar.reg route --audio tuner",
                       "composite video; the tuner audio set on the GPIO switch, but this "
                       "card's sound comes from its BTSC processor, which is left silent: muted"},
                      {"tvcard --xbar-registry crossbar.reg route --video svideo && grep "
                       "LastVideoSource crossbar.reg",
                       "the video route kept for the next session"}}},
        }};
}

// The export's syntax for completion; its prose is in the topic above, which
// quotes the same synopsis.
CommandPage registry_export_page() {
    return {.name = "registry",
            .synopsis = "registry export [--crossbar] FILE.reg",
            .summary = "a device's driver key written out as a starter settings file",
            .description = {},
            .options = {{"--crossbar", "the crossbar's driver key instead of the tuner's"}},
            .examples = {},
            .output = {}};
}

} // namespace tvcard::help
