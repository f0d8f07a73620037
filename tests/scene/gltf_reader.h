// Reading back what the glTF writer wrote, for the tests: the JSON, the
// buffer, accessors as numbers, and every node's placement in the world.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene_test_support.h"

namespace scenetest {

// A relative uri of the writer's as a file name: percent-decoded.
inline std::string UriPath(const std::string &uri) {
    // Each %XX with two characters after it becomes the byte of that hex value, so "My%20Room.bin"
    // reads "My Room.bin"; a % too near the end is copied as it is.
    std::string name;
    for (size_t i = 0; i < uri.size(); ++i)
        if (uri[i] == '%' && i + 2 < uri.size()) {
            name += char(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            name += uri[i];
        }
    return name;
}

// load fills doc and bin, and the non-static members read from those two.
struct Gltf {
    nlohmann::json doc;
    std::vector<uint8_t> bin;

    // A .glb (its JSON and BIN chunks) or a .gltf with its .bin beside it.
    bool load(const std::string &path) {
        const std::string bytes = ReadText(path);
        // A GLB starts with a 12-byte header (magic, version, total length) and the JSON chunk's
        // 8-byte header (length, type), so the JSON text begins at byte 20.
        if (bytes.size() >= 20 && bytes.compare(0, 4, "glTF") == 0) {
            auto word = [&](size_t at) {
                uint32_t w;
                std::memcpy(&w, bytes.data() + at, 4);
                return w;
            };
            // The header's total length must equal the file size, or the file is refused.
            if (word(8) != bytes.size()) return false;
            const uint32_t jsonLength = word(12);
            doc = nlohmann::json::parse(bytes.substr(20, jsonLength));
            // The BIN chunk, when present, follows the JSON directly. Its header gives its length
            // and a type word that must match, and its data must end within the file.
            const size_t binAt = 20 + jsonLength;
            if (binAt + 8 <= bytes.size()) {
                const uint32_t binLength = word(binAt);
                if (word(binAt + 4) != 0x004E4942 || binAt + 8 + binLength > bytes.size()) return false;
                bin.assign(bytes.begin() + long(binAt + 8), bytes.begin() + long(binAt + 8 + binLength));
            }
            // A GLB with no BIN chunk still loads, and bin is left as it was.
            return true;
        }
        doc = nlohmann::json::parse(bytes);
        // A .gltf names its data in buffers[0].uri, relative to the .gltf's own folder; only that
        // first buffer is read.
        if (doc.contains("buffers")) {
            const std::string data =
                ReadText((std::filesystem::path(path).parent_path() / UriPath(doc["buffers"][0]["uri"])).string());
            bin.assign(data.begin(), data.end());
        }
        return true;
    }

    const uint8_t *viewData(int view) const {
        const auto &v = doc["bufferViews"][size_t(view)];
        return bin.data() + v.value("byteOffset", size_t(0));
    }

    // Floats of an accessor, components back to back.
    std::vector<float> floats(int accessor) const {
        const auto &a = doc["accessors"][size_t(accessor)];
        // 5126 is glTF's FLOAT component type, and 5125 below is its UNSIGNED_INT.
        EXPECT_EQ(a["componentType"], 5126);
        const std::string type = a["type"];
        // Any type but SCALAR, VEC2 or VEC3 is taken as four wide. For example, a VEC3 accessor of
        // count 10 gives 30 floats, copied as one contiguous run of 120 bytes.
        const size_t width = type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : 4;
        std::vector<float> out(a["count"].get<size_t>() * width);
        std::memcpy(out.data(), viewData(a["bufferView"]) + a.value("byteOffset", size_t(0)), out.size() * 4);
        return out;
    }
    std::vector<uint32_t> indices(int accessor) const {
        const auto &a = doc["accessors"][size_t(accessor)];
        EXPECT_EQ(a["componentType"], 5125);
        std::vector<uint32_t> out(a["count"].get<size_t>());
        std::memcpy(out.data(), viewData(a["bufferView"]) + a.value("byteOffset", size_t(0)), out.size() * 4);
        return out;
    }

    // Column-major 4x4 matrices of every node in the world, parents first.
    std::vector<std::array<double, 16>> worldMatrices() const {
        const auto &nodes = doc["nodes"];
        std::vector<std::array<double, 16>> world(nodes.size(), identity());
        std::vector<int> parent(nodes.size(), -1);
        // A node's parent is the node whose children list names it.
        for (size_t i = 0; i < nodes.size(); ++i)
            for (int c : nodes[i].value("children", std::vector<int>{})) parent[size_t(c)] = int(i);
        std::vector<bool> done(nodes.size(), false);
        // visit computes a node's parent first and marks each node done, so every world matrix is
        // made once whatever order the nodes come in. A root's world matrix is its local one.
        std::function<void(size_t)> visit = [&](size_t i) {
            if (done[i]) return;
            if (parent[i] >= 0) visit(size_t(parent[i]));
            const auto local = localMatrix(nodes[i]);
            world[i] = parent[i] >= 0 ? multiply(world[size_t(parent[i])], local) : local;
            done[i] = true;
        };
        for (size_t i = 0; i < nodes.size(); ++i) visit(i);
        return world;
    }

    static std::array<double, 16> identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
    // Column-major product a * b: entry (row, c) sums a's row times b's column, so r applies b
    // first and then a.
    static std::array<double, 16> multiply(const std::array<double, 16> &a, const std::array<double, 16> &b) {
        std::array<double, 16> r{};
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row)
                for (int k = 0; k < 4; ++k) r[c * 4 + row] += a[k * 4 + row] * b[c * 4 + k];
        return r;
    }
    // Builds translation * rotation * scale. The rotation comes from the unit quaternion (x, y, z,
    // w), each column c is scaled by s[c] and the translation sits in the last column; absent
    // properties give identity.
    static std::array<double, 16> localMatrix(const nlohmann::json &node) {
        const std::vector<double> t = node.value("translation", std::vector<double>{0, 0, 0});
        const std::vector<double> q = node.value("rotation", std::vector<double>{0, 0, 0, 1});
        const std::vector<double> s = node.value("scale", std::vector<double>{1, 1, 1});
        const double x = q[0], y = q[1], z = q[2], w = q[3];
        const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                                {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                                {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
        std::array<double, 16> m{};
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row) m[c * 4 + row] = r[row][c] * s[size_t(c)];
        m[12] = t[0], m[13] = t[1], m[14] = t[2], m[15] = 1;
        return m;
    }
    // apply maps a point with w = 1, while rotate below drops the translation, for directions.
    static std::array<double, 3> apply(const std::array<double, 16> &m, const float *p) {
        return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
    }
    static std::array<double, 3> rotate(const std::array<double, 16> &m, const float *p) {
        return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2], m[1] * p[0] + m[5] * p[1] + m[9] * p[2],
                m[2] * p[0] + m[6] * p[1] + m[10] * p[2]};
    }
};

} // namespace scenetest
