// The help pages of the crossbar's commands: xbar, route and graph.
#include "app/tvcard/help/help_model.h"

namespace tvcard::help {

namespace {

CommandPage xbar_page() {
    return {
        .name = "xbar",
        .synopsis = "xbar",
        .summary = "the crossbar's pins, routes and what can be routed where",
        .description = {Paragraph{
            "Asks the crossbar filter for its seven pins (KSPROPERTY_CROSSBAR_PININFO): five "
            "inputs (S-Video, tuner video, composite video, tuner audio, line audio) and two "
            "outputs (to the video decoder and the audio decoder), each with its type, related "
            "pin and medium; the route of each output (KSPROPERTY_CROSSBAR_ROUTE) and, for "
            "every input and none (-1), whether it can go to each output "
            "(KSPROPERTY_CROSSBAR_CAN_ROUTE)."}},
        .options = {},
        .examples = {{"tvcard xbar", "after boot: the tuner video on output 0, the audio muted"},
                     {"printf 'route --video composite\\nxbar\\n' | tvcard run -",
                      "the routes after a change"},
                     {"tvcard --json xbar", "pins, routes and the can-route matrix"}},
        .output = {Paragraph{"In words: \"Crossbar pins (KSPROPERTY_CROSSBAR_PININFO): 5 inputs, "
                             "2 outputs\" and a line per pin, \"Routes\" (\"output 0 <- input 1 "
                             "(tuner video)\", \"output 1 <- nothing (-1)\") and the can-route "
                             "table, input against output, yes or no."},
                   Paragraph{"With --json: \"NumberOfInputs\", \"NumberOfOutputs\", \"pins\", "
                             "\"routes\" and \"can_route\"."},
                   Paragraph{"With --csv: a header row and a row a pin: direction, index, "
                             "pin_type, type_name, related_pin, medium_set, medium_id, "
                             "medium_flags, routed_from (outputs: the input routed to it, -1 for "
                             "none) and can_route_to (inputs: the outputs it can go to)."}},
    };
}

CommandPage route_page() {
    return {
        .name = "route",
        .synopsis = "route [--video svideo|tuner|composite] [--audio tuner|line|mute] "
                    "[--unchecked]",
        .summary = "sets the crossbar's routes and shows what the card outputs",
        .description =
            {Paragraph{"Routes a video input to the video decoder output (output 0) and an "
                       "audio input to the audio decoder output (output 1) with "
                       "KSPROPERTY_CROSSBAR_ROUTE, then prints the routes read back and what "
                       "leaves the card: the capture driver's video input and the sound of the "
                       "card's audio hardware (the BTSC processor on the built-in card; the "
                       "AudioType setting chooses, see 'tvcard help registry')."},
             Paragraph{"The crossbar keeps the video route in its LastVideoSource setting, "
                       "saved with --xbar-registry FILE.reg or --store DIR so the next session "
                       "starts with it. The audio route starts muted in every session."}},
        .options = {{"--video svideo|tuner|composite",
                     "the video input: svideo (input 0), tuner (1) or composite (2). Default: "
                     "the video route stays."},
                    {"--audio tuner|line|mute",
                     "the audio input: tuner (input 3), line (4) or mute (nothing, -1). "
                     "Default: the audio route stays. At least one of the two is required."},
                    {"--unchecked",
                     "--video and --audio take an input pin index too (-1 for none, or any "
                     "number), sent to the driver as given; each request's answer is shown by "
                     "name with the CanRoute the driver gave back (a route it cannot make "
                     "changes nothing and still answers STATUS_SUCCESS), and what went on the "
                     "bus."}},
        .examples = {{"tvcard route --video tuner --audio tuner",
                      "watch and hear the tuner: tuner video and tuner audio leave the card"},
                     {"tvcard route --video svideo --audio mute",
                      "the S-Video socket to the video decoder, and silence"},
                     {"tvcard route --unchecked --video 9",
                      "a pin the crossbar does not have: STATUS_SUCCESS, CanRoute 0, nothing "
                      "changes"},
                     {"tvcard --json route --video composite --audio line",
                      "the sets, the routes and the card's output for a program"}},
        .output = {Paragraph{"In words: \"Output 0 <- input 1 (tuner video)\", \"Output 1 <- "
                             "input 3 (tuner audio)\" and \"The card now outputs ... and ...\"; "
                             "with --unchecked, the driver's answers first (\"The crossbar "
                             "driver answered KSPROPERTY_CROSSBAR_ROUTE input 9 (no such pin) to "
                             "output 0 with STATUS_SUCCESS, CanRoute 0 (it changed nothing).\") "
                             "and \"On the bus:\" last."},
                   Paragraph{"With --json: \"set\" (each route request, its status and "
                             "CanRoute), \"routes\" and \"card\" (video_source, video, audio, "
                             "audio_muted); with --unchecked also \"unchecked\" and \"bus\"."}},
    };
}

CommandPage graph_page() {
    return {
        .name = "graph",
        .synopsis = "graph [--dot FILE] [--svg FILE]",
        .summary = "the filters and their pins joined by medium, as a Graphviz graph or a "
                   "picture",
        .description = {Paragraph{
            "Makes the graph an application's graph builder would: each filter a box with its "
            "pins, each named as info names it (tuner video, S-Video, audio decoder ...), pins "
            "joined by medium an edge (the tuner's video output to the crossbar's tuner video "
            "input), the crossbar's current routes a bold blue edge \"routed\" inside it "
            "(none for a muted output), and each pin without a partner a dashed edge to an "
            "open end labelled with its medium. "
            "--dot writes it in Graphviz's dot language; --svg has Graphviz's dot (the Debian "
            "package graphviz) draw it as an SVG picture, which a web browser opens. Give one "
            "or both; without Graphviz, --svg fails naming the package and writes nothing."}},
        .options = {{"--dot FILE", "the graph in the dot language; replaced if it exists."},
                    {"--svg FILE",
                     "the graph drawn as SVG by Graphviz; replaced if it exists. At least one "
                     "of the two is required."}},
        .examples = {{"tvcard graph --svg card.svg", "draws the graph as card.svg"},
                     {"tvcard graph --dot card.dot && dot -Tpng card.dot -o card.png",
                      "writes card.dot and draws it yourself, here as a PNG"},
                     {"tvcard --json graph --dot card.dot --svg card.svg",
                      "both files, and what was written for a program"}},
        .output = {Paragraph{"In words, with --dot: \"Wrote the graph of 2 filters, 1 joined pin "
                             "pairs and 7 pins without a partner to FILE (Graphviz: dot -Tsvg "
                             "FILE).\", and with --svg as well \"Drew it with Graphviz to "
                             "FILE.\"; with --svg alone: \"Drew the graph of ... with Graphviz "
                             "to FILE.\""},
                   Paragraph{"With --json: \"file\" (the dot file), \"svg\", \"filters\", "
                             "\"connections\" and \"unmatched\" (counts)."}},
    };
}

} // namespace

std::vector<CommandPage> crossbar_command_pages() {
    return {xbar_page(), route_page(), graph_page()};
}

} // namespace tvcard::help
