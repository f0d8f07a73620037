// Generated T3D maps for the explorer's tests: every node kind, floats that
// test the writer's number form, Latin-1 bytes, and brushes nested three
// blocks deep inside their actors.
#pragma once

#include <string>

namespace explorer_test {

inline const char *const kActorClasses[] = {"Light", "PlayerStart", "Trigger", "PathNode", "Brush"};

// actors actors under one Map; every fifth is a Brush actor carrying a
// Brush > PolyList > Polygon chain. Actor i is named Class + i.
inline std::string MakeMap(int actors) {
    std::string text = "Begin Map\r\n";
    for (int i = 0; i < actors; ++i) {
        const std::string cls = kActorClasses[i % 5];
        const std::string n = std::to_string(i);
        text += "Begin Actor Class=" + cls + " Name=" + cls + n + "\r\n";
        text += "    Location=(X=" + std::to_string(i * 16) + ".5,Y=-8.000000,Z=128.250000)\r\n";
        text += "    Rotation=(Yaw=" + std::to_string(i * 32) + ",Roll=-16384)\r\n";
        text += "    LightBrightness=" + std::to_string(i % 256) + "\r\n";
        text += std::string("    bHidden=") + (i % 2 == 0 ? "True" : "False") + "\r\n";
        text += "    Tag=\"Lamp " + n + " \xE9t\xE9\"\r\n";
        text += "    Skin=Texture'Pkg.Wall" + std::to_string(i % 7) + "'\r\n";
        text += "    DrawScale=0.000010\r\n";
        text += "    Group=Walls\r\n";
        if (i % 5 == 4) {
            text += "    Begin Brush Name=Brush" + n + "\r\n";
            text += "        Begin PolyList\r\n";
            text += "            Begin Polygon Flags=4\r\n";
            text += "                Origin   +00128.000000,-00128.500000,-00000.000000\r\n";
            text += "                Normal   +00000.333333333333333333,+00000.000000,-00001.000000\r\n";
            text += "                Pan      U=0 V=-12\r\n";
            text += "                Vertex   +00064.000000,-00224.000000,+100000000000000000000.000000\r\n";
            text += "                Vertex   +00000.000000,-00192.000000,-00192.000000\r\n";
            text += "                Vertex   -00032.000000,-00160.000000,-00192.000000\r\n";
            text += "                Vertex   -00032.000000,-00128.000000,-00192.000000\r\n";
            text += "            End Polygon\r\n";
            text += "        End PolyList\r\n";
            text += "    End Brush\r\n";
        }
        text += "End Actor\r\n";
    }
    text += "End Map\r\n";
    return text;
}

// The smallest number of actors whose map has at least nodes nodes.
inline int ActorsFor(int nodes) {
    // A plain actor is 16 nodes, a Brush actor 16 + 14; five actors make 94.
    int actors = (nodes / 94) * 5;
    int count = 1 + (actors / 5) * 94;
    while (count < nodes) {
        count += actors % 5 == 4 ? 30 : 16;
        ++actors;
    }
    return actors;
}

} // namespace explorer_test
