// map_dump <file>: what the map readers make of a map file, as JSON: layout,
// coordinate mode, segment count, extent and every segment read.
// map_dump --inverse: reads lines "<utm|albers|lambert|lambert5> a b" and
// prints the longitude and latitude (radians) of each.
#include "maplib/dlgmap.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// The four converters are built once and serve every input line. Reading stops at the end of input
// or at the first line that doesn't parse as a name and two numbers, and both return 0. An unknown
// name returns 2, after the results of the lines before it have been printed.
int Inverse() {
    UtmInverse_c utm(17);
    AlbersInverse_c albers;
    LambertInverse_c lambert(0);
    LambertInverse_c french(5);
    std::string name;
    double a = 0.0;
    double b = 0.0;
    while (std::cin >> name >> a >> b) {
        double lon = 0.0;
        double lat = 0.0;
        if (name == "utm")
            utm.Inverse(a, b, lon, lat);
        else if (name == "albers")
            albers.Inverse(a, b, lon, lat);
        else if (name == "lambert")
            lambert.Inverse(a, b, lon, lat);
        else if (name == "lambert5")
            french.Inverse(a, b, lon, lat);
        else
            return 2;
        // Seventeen significant digits are enough to read back exactly the same double.
        std::printf("%.17g %.17g\n", lon, lat);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the count check and the reader, since the option also gives an argc of 2
    // and would otherwise be opened as a map file.
    if (argc == 2 && std::strcmp(argv[1], "--inverse") == 0)
        return Inverse();
    if (argc != 2) {
        std::fprintf(stderr, "usage: map_dump <map file> | --inverse\n");
        return 2;
    }
    dlgmap reader(argv[1]);
    std::printf("{\"kind\": %d, \"cartesian\": %d, \"segmentCount\": %d, \"opened\": %d,\n",
                reader.Kind(), reader.IsCartesian() ? 1 : 0, reader.SegmentCount(),
                reader.fail() ? 0 : 1);
    std::printf("\"north\": %.17g, \"south\": %.17g, \"east\": %.17g, \"west\": %.17g,\n",
                reader.North(), reader.South(), reader.East(), reader.West());
    std::printf("\"results\": [");
    // Segments are gathered here because the results array is still being printed while the loop
    // reads; the two arrays can't be interleaved in one JSON object.
    std::string segments;
    const char* separator = "";
    while (reader.good()) {
        MapSegmentD segment;
        const int result = reader.ReadSegment(segment);
        std::printf("%s%d", separator, result);
        separator = ", ";
        // A failed or empty read still leaves its code in results, so results can be longer than
        // segments.
        if (result != 0 || segment.points.empty())
            continue;
        segments += segments.empty() ? "\n" : ",\n";
        segments += "{\"attributes\": [";
        for (size_t i = 0; i < segment.attributes.size(); ++i)
            segments += (i ? ", [" : "[") + std::to_string(segment.attributes[i].first) + ", " +
                        std::to_string(segment.attributes[i].second) + "]";
        segments += "], \"points\": [";
        // Room enough: a %.17g number takes at most 24 characters, so two with separator, brackets
        // and terminator need 55.
        char pair[80];
        for (size_t i = 0; i < segment.points.size(); ++i) {
            std::snprintf(pair, sizeof pair, "%s[%.17g, %.17g]", i ? ", " : "", segment.points[i].x,
                          segment.points[i].y);
            segments += pair;
        }
        segments += "]}";
    }
    std::printf("],\n\"segments\": [%s]}\n", segments.c_str());
    return 0;
}
