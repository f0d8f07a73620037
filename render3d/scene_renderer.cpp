/*
 * Turns a scene into GPU buffers and draws it with OpenGL 3.3, either in colour or as triangle ids
 * for picking. initialize needs a current context and builds the surface programs, with and
 * without the alpha cut, plus a program for actor marks. upload then builds one vertex buffer per
 * primitive, one texture per material and the marks. draw and pick both render through
 * drawSurfaces with a view-projection from frameFor. All GL objects sit in State; the default
 * destructor deletes none of them, so release must run while the same context is current.
 */
#include "scene_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "map_scene.h"
#include "placeholder.h"

namespace render3d {
namespace {

// Shared by both surface programs. aTriangle arrives as a float and is rounded to a uint, exact
// below 2^24. The shade mixes uLeastShade toward 1 by how squarely the normal faces a fixed
// direction; it uses an absolute value so back faces shade like front ones, and a zero normal
// counts as fully lit.
const char kVertexShader[] = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in float aActor;
layout(location = 4) in float aTriangle;
uniform mat4 uViewProjection;
uniform mat4 uModel;
uniform int uSelected;
uniform int uUnlit;
uniform float uLeastShade;
out vec2 vUv;
out float vShade;
flat out int vSelected;
flat out uint vTriangle;
void main() {
    vTriangle = uint(aTriangle + 0.5);
    gl_Position = uViewProjection * uModel * vec4(aPosition, 1.0);
    vUv = aUv;
    vec3 n = mat3(uModel) * aNormal;
    float len = length(n);
    float facing = len > 1e-6 ? abs(dot(n / len, normalize(vec3(0.3, 0.5, 0.81)))) : 1.0;
    vShade = uUnlit != 0 ? 1.0 : mix(uLeastShade, 1.0, facing);
    vSelected = (uSelected >= 0 && int(aActor + 0.5) == uSelected) ? 1 : 0;
}
)";

// Compiled twice: with MASKED (texels of alpha under a half cut out) and
// without. Only masked surfaces pay for the cut: a shader that may discard
// keeps a software renderer from testing depth before it shades.
const char kFragmentShader[] = R"(
in vec2 vUv;
in float vShade;
flat in int vSelected;
flat in uint vTriangle;
uniform sampler2D uTexture;
uniform int uBlend;     // 0 opaque, 1 masked, 2 translucent, 3 modulated
uniform int uPicking;
uniform uint uPickBase;
out vec4 fragColour;
void main() {
    vec4 t = texture(uTexture, vUv);
#ifdef MASKED
    if (t.a < 0.5) discard;
#endif
    if (uPicking != 0) {
        uint id = uPickBase + vTriangle;
        fragColour = vec4(float(id & 255u), float((id >> 8) & 255u), float((id >> 16) & 255u),
                          float((id >> 24) & 255u)) / 255.0;
        return;
    }
    vec3 c = uBlend == 3 ? t.rgb : t.rgb * vShade;
    if (vSelected != 0) c = mix(c, vec3(1.0, 0.55, 0.1), 0.45);
    fragColour = vec4(c, 1.0);
}
)";

// Actor marks are 5-pixel points in their own colour, placed by the view-projection alone with no
// model matrix; the size takes effect because draw enables GL_PROGRAM_POINT_SIZE.
const char kMarkVertexShader[] = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aColour;
uniform mat4 uViewProjection;
out vec3 vColour;
void main() {
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
    gl_PointSize = 5.0;
    vColour = aColour;
}
)";

const char kMarkFragmentShader[] = R"(
in vec3 vColour;
out vec4 fragColour;
void main() { fragColour = vec4(vColour, 1.0); }
)";

// The prefix goes in as a separate first source string, so one source can compile with different
// #define lines after the #version line, which must open it. On failure it returns 0, with error
// holding up to 1023 characters of the log.
GLuint compile(GLenum kind, const char *source, std::string &error, const char *prefix = "#version 330 core\n") {
    const GLuint shader = glCreateShader(kind);
    const char *parts[2] = {prefix, source};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint link(const char *vertex, const char *fragment, std::string &error,
            const char *fragmentPrefix = "#version 330 core\n") {
    // Returns 0 with error set if either shader fails to compile or the program fails to link;
    // every shader made here is deleted on all paths.
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
    if (vs == 0) return 0;
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error, fragmentPrefix);
    if (fs == 0) {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting attached shaders only flags them; GL frees them together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == 0) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("shaders do not link: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// A node's placement: translation * rotation * scale, column-major.
Matrix4 modelMatrix(const scene::Node &node) {
    // The rotation is a quaternion stored as x, y, z, w. It is normalised, so (0, 0, 0, 2) acts as
    // identity, and a zero, NaN or infinite length falls back to identity.
    double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (!(length > 1e-12) || !std::isfinite(length)) {
        x = y = z = 0;
        w = 1;
    } else {
        x /= length, y /= length, z /= length, w /= length;
    }
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    const double s[3] = {node.scale.x, node.scale.y, node.scale.z};
    Matrix4 m{};
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) m[size_t(c * 4 + row)] = float(r[row][c] * s[c]);
    m[12] = float(node.translation.x);
    m[13] = float(node.translation.y);
    m[14] = float(node.translation.z);
    m[15] = 1;
    return m;
}

// Position, normal, uv, actor, triangle.
constexpr size_t kFloatsPerVertex = 10;

} // namespace

// Every GL object and lookup table the renderer owns; the draws, materials and nodes lists are
// rebuilt by each upload.
struct SceneRenderer::State {
    // The surface programs: [0] without the alpha cut, [1] with it.
    struct Program {
        GLuint id = 0;
        GLint uViewProjection = -1, uModel = -1, uSelected = -1, uUnlit = -1, uLeastShade = -1, uTexture = -1,
              uBlend = -1, uPicking = -1, uPickBase = -1;
    };
    std::array<Program, 2> programs;
    // Non-zero only after initialize succeeded; draw, pick and upload test it so they skip work on
    // an unusable renderer.
    GLuint program = 0; // programs[0].id: set once the renderer started
    GLuint markProgram = 0;
    GLint uMarkViewProjection = -1;
    std::string description;
    Filtering filtering = Filtering::Smooth;

    struct Draw {
        GLuint vao = 0, vbo = 0;
        GLsizei vertexCount = 0;
        int32_t node = -1, primitive = -1, material = -1;
        // A draw's triangle ids run from pickBase to pickBase + vertexCount / 3 - 1, consecutive
        // across draws in upload order.
        uint32_t pickBase = 0; // id of the first triangle (0 is "nothing")
        Matrix4 model{};
    };
    struct Material {
        GLuint texture = 0;
        scene::Blend blend = scene::Blend::Opaque;
        bool unlit = false, twoSided = false;
    };
    // One entry per scene material at the same index, so a primitive's material number indexes it
    // directly.
    std::vector<Draw> draws;
    std::vector<Material> materials;
    // A 1x1 texture in kUntexturedColour, bound for materials without a texture of their own.
    GLuint untextured = 0;
    GLuint markVao = 0, markVbo = 0;
    GLsizei markCount = 0;
    // For picks: each node's surface actors and each primitive's triangle surfaces.
    struct NodePick {
        int32_t actor = -1;
        std::vector<int32_t> surfaceActors;
        // One entry per primitive, including primitives that drew nothing, so a draw's primitive
        // number indexes it.
        std::vector<std::vector<uint32_t>> triangleSurfaces;
    };
    std::vector<NodePick> nodes;
    geometry::Box3 bounds;
    size_t triangles = 0;
    GLuint pickFbo = 0, pickColour = 0, pickDepth = 0;
    // The size the pick renderbuffers were last allocated for; pick reallocates them when the
    // requested size differs.
    int pickWidth = 0, pickHeight = 0;
};

SceneRenderer::SceneRenderer() : S(std::make_unique<State>()) {}
SceneRenderer::~SceneRenderer() = default;

bool SceneRenderer::initialized() const { return S->program != 0; }
std::string SceneRenderer::contextDescription() const { return S->description; }
const geometry::Box3 &SceneRenderer::bounds() const { return S->bounds; }
size_t SceneRenderer::triangleCount() const { return S->triangles; }
size_t SceneRenderer::textureCount() const { return S->materials.size(); }
void SceneRenderer::setFiltering(Filtering filtering) { S->filtering = filtering; }
void SceneRenderer::finish() { glFinish(); }

bool SceneRenderer::initialize(std::string &error) {
    // Does nothing more once it has succeeded. The description is built first so the version error
    // below can name the renderer.
    if (S->program != 0) return true;
    const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    S->description = std::string(renderer != nullptr ? renderer : "?") + ", OpenGL " + (version != nullptr ? version : "?");
    // epoxy_gl_version counts 10 per major version, so 33 means OpenGL 3.3; OpenGL ES contexts are
    // refused whatever their version.
    if (epoxy_is_desktop_gl() == 0 || epoxy_gl_version() < 33) {
        error = "the 3D view needs OpenGL 3.3; this context offers " + S->description;
        return false;
    }
    const char *prefixes[2] = {"#version 330 core\n", "#version 330 core\n#define MASKED\n"};
    for (size_t i = 0; i < 2; ++i) {
        State::Program &program = S->programs[i];
        program.id = link(kVertexShader, kFragmentShader, error, prefixes[i]);
        // release frees any program linked so far; program stays 0, so the renderer still reports
        // itself uninitialised.
        if (program.id == 0) {
            release();
            return false;
        }
        const GLuint p = program.id;
        program.uViewProjection = glGetUniformLocation(p, "uViewProjection");
        program.uModel = glGetUniformLocation(p, "uModel");
        program.uSelected = glGetUniformLocation(p, "uSelected");
        program.uUnlit = glGetUniformLocation(p, "uUnlit");
        program.uLeastShade = glGetUniformLocation(p, "uLeastShade");
        program.uTexture = glGetUniformLocation(p, "uTexture");
        program.uBlend = glGetUniformLocation(p, "uBlend");
        program.uPicking = glGetUniformLocation(p, "uPicking");
        program.uPickBase = glGetUniformLocation(p, "uPickBase");
    }
    S->markProgram = link(kMarkVertexShader, kMarkFragmentShader, error);
    if (S->markProgram == 0) {
        release();
        return false;
    }
    S->uMarkViewProjection = glGetUniformLocation(S->markProgram, "uViewProjection");
    // Set last, so initialized() becomes true only once all three programs exist.
    S->program = S->programs[0].id;
    return true;
}

namespace {

GLuint makeTexture(uint32_t width, uint32_t height, const uint8_t *rgba, Filtering filtering, bool mips) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows are read tightly for any width. The texture is left bound, and uploadDecoded relies on
    // that to add levels.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    const bool nearest = filtering == Filtering::Nearest;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    // With mips, Nearest takes the nearest level without blending and Smooth blends between
    // levels; without mips, level 0 alone is sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    !mips ? (nearest ? GL_NEAREST : GL_LINEAR)
                          : (nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR));
    return texture;
}

// A texture with its stored levels; levels that do not halve the one before
// end the chain, and a texture stored with one level gets generated ones.
GLuint uploadDecoded(const scene::Material &material, Filtering filtering) {
    // The caller checks usable first, so levels is not empty and the top picture's size is valid.
    const scene::Picture &top = material.levels.front();
    const GLuint texture = makeTexture(top.width, top.height, top.rgba.data(), filtering, true);
    int levels = 1;
    for (size_t i = 1; i < material.levels.size(); ++i) {
        const scene::Picture &level = material.levels[i];
        // Level i must be the top halved i times, and at least 1: for 256 by 64, level 2 is 64 by
        // 16 and level 7 is 2 by 1.
        const uint32_t w = std::max(1u, top.width >> i), h = std::max(1u, top.height >> i);
        if (level.width != w || level.height != h || level.rgba.size() != size_t(w) * h * 4) break;
        glTexImage2D(GL_TEXTURE_2D, GLint(i), GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     level.rgba.data());
        ++levels;
    }
    // Capping GL_TEXTURE_MAX_LEVEL at the last stored level keeps the texture complete when the
    // chain stops early; a lone top level gets a full generated chain instead.
    if (levels == 1)
        glGenerateMipmap(GL_TEXTURE_2D);
    else
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    return texture;
}

GLuint uploadPlaceholder(const std::string &name) {
    const scene::Picture picture = scene::placeholderPicture(name);
    // Nearest texels, no levels: a placeholder keeps its two colours at any distance.
    return makeTexture(picture.width, picture.height, picture.rgba.data(), Filtering::Nearest, false);
}

bool usable(const scene::Material &material) {
    if (material.source != scene::Material::Source::Decoded || material.levels.empty()) return false;
    const scene::Picture &top = material.levels.front();
    // Only decoded pictures with a positive size, at most 16384 a side, and exactly width * height
    // * 4 bytes are uploaded; any other material gets a placeholder or no texture.
    return top.width > 0 && top.height > 0 && top.width <= 16384 && top.height <= 16384 &&
           top.rgba.size() == size_t(top.width) * top.height * 4;
}

std::array<float, 3> markColour(const scene::Node &node) {
    // Lights are checked first, so a light whose class name contains PlayerStart still gets the
    // light colour.
    if (node.lightRadius > 0) return {1.0f, 0.85f, 0.3f};
    if (node.className.find("PlayerStart") != std::string::npos) return {0.3f, 1.0f, 0.4f};
    return {0.45f, 0.75f, 1.0f};
}

} // namespace

void SceneRenderer::upload(const scene::Scene &scene) {
    // Any earlier scene is freed first, so upload replaces rather than adds; an uninitialised
    // renderer ends up empty.
    clearScene();
    if (S->program == 0) return;
    State &s = *S;
    s.bounds = scene.bounds;

    for (const scene::Material &m : scene.materials) {
        State::Material out;
        out.blend = m.blend;
        out.unlit = m.unlit;
        out.twoSided = m.twoSided;
        // A material keeps texture 0, and so draws with the grey untextured texture, when its
        // source is Untextured or it names no texture.
        if (usable(m))
            out.texture = uploadDecoded(m, s.filtering);
        else if (m.source != scene::Material::Source::Untextured && !m.texture.empty())
            out.texture = uploadPlaceholder(m.texture);
        s.materials.push_back(out);
    }
    const uint8_t grey[4] = {kUntexturedColour[0], kUntexturedColour[1], kUntexturedColour[2], 255};
    s.untextured = makeTexture(1, 1, grey, Filtering::Nearest, false);

    // Pick ids start at 1 because a cleared pick buffer reads 0, meaning nothing.
    uint32_t nextId = 1;
    std::vector<float> vertices, marks;
    for (size_t n = 0; n < scene.nodes.size(); ++n) {
        const scene::Node &node = scene.nodes[n];
        State::NodePick pick;
        pick.actor = node.actor;
        pick.surfaceActors = node.surfaceActors;
        // Only actors with no geometry get a mark: one point at the node's translation.
        if (node.primitives.empty() && node.kind == scene::NodeKind::Actor) {
            const auto c = markColour(node);
            marks.insert(marks.end(), {float(node.translation.x), float(node.translation.y),
                                       float(node.translation.z), c[0], c[1], c[2]});
        }
        const Matrix4 model = modelMatrix(node);
        for (size_t p = 0; p < node.primitives.size(); ++p) {
            const scene::Primitive &prim = node.primitives[p];
            pick.triangleSurfaces.push_back(prim.surface);
            const size_t count = prim.positions.size() / 3;
            const size_t triangles = prim.indices.size() / 3;
            // Empty primitives make no draw and take no ids, but their triangleSurfaces entry has
            // already been added above.
            if (count == 0 || triangles == 0) continue;
            // Each triangle gets vertices of its own, carrying its actor (for
            // the selection's tint) and its number (for picks): three corners
            // a triangle, drawn without indices. A triangle that points past
            // the vertices is drawn as a point at the first vertex, keeping
            // the numbering.
            vertices.clear();
            vertices.reserve(triangles * 3 * kFloatsPerVertex);
            for (size_t t = 0; t < triangles; ++t) {
                const uint32_t *tri = &prim.indices[t * 3];
                const bool ok = tri[0] < count && tri[1] < count && tri[2] < count;
                float actor = float(node.actor);
                // The tint follows the triangle's surface actor when its surface number is in
                // range, and the node's actor otherwise.
                if (t < prim.surface.size() && prim.surface[t] < node.surfaceActors.size())
                    actor = float(node.surfaceActors[prim.surface[t]]);
                // Counter-clockwise about the normal, whatever order the corners came in.
                size_t order[3] = {0, 1, 2};
                if (ok && prim.normals.size() >= (size_t(tri[0]) + 1) * 3) {
                    const float *p0 = &prim.positions[size_t(tri[0]) * 3], *p1 = &prim.positions[size_t(tri[1]) * 3],
                                *p2 = &prim.positions[size_t(tri[2]) * 3], *normal = &prim.normals[size_t(tri[0]) * 3];
                    const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
                    const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
                    const double c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                         e1[0] * e2[1] - e1[1] * e2[0]};
                    // The face normal from the edge cross product is compared with the first
                    // corner's normal, and a negative dot product swaps corners 1 and 2. For
                    // corners (0,0,0), (0,1,0) and (1,0,0) with normal (0,0,1), the cross product
                    // is (0,0,-1), so the order becomes 0, 2, 1.
                    if (c[0] * normal[0] + c[1] * normal[1] + c[2] * normal[2] < 0) std::swap(order[1], order[2]);
                }
                for (size_t k : order) {
                    const size_t v = ok ? tri[k] : 0;
                    vertices.insert(vertices.end(), prim.positions.begin() + long(v * 3), prim.positions.begin() + long(v * 3 + 3));
                    // Missing normals become zero, which the vertex shader treats as fully lit;
                    // missing uvs become (0, 0).
                    if (prim.normals.size() >= (v + 1) * 3)
                        vertices.insert(vertices.end(), prim.normals.begin() + long(v * 3), prim.normals.begin() + long(v * 3 + 3));
                    else
                        vertices.insert(vertices.end(), {0.0f, 0.0f, 0.0f});
                    if (prim.uvs.size() >= (v + 1) * 2)
                        vertices.insert(vertices.end(), prim.uvs.begin() + long(v * 2), prim.uvs.begin() + long(v * 2 + 2));
                    else
                        vertices.insert(vertices.end(), {0.0f, 0.0f});
                    vertices.push_back(actor);
                    // Ten floats per corner, in the order of the attribute locations set up below.
                    vertices.push_back(float(t));
                }
            }
            State::Draw draw;
            draw.node = int32_t(n);
            draw.primitive = int32_t(p);
            draw.material = prim.material;
            draw.vertexCount = GLsizei(triangles * 3);
            draw.pickBase = nextId;
            draw.model = model;
            // The next draw's ids start after this one's: primitives of 100 and 50 triangles get
            // bases 1 and 101.
            nextId += uint32_t(triangles);
            s.triangles += triangles;
            glGenVertexArrays(1, &draw.vao);
            glBindVertexArray(draw.vao);
            glGenBuffers(1, &draw.vbo);
            glBindBuffer(GL_ARRAY_BUFFER, draw.vbo);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
            const GLsizei stride = kFloatsPerVertex * sizeof(float);
            const int sizes[5] = {3, 3, 2, 1, 1};
            size_t offset = 0;
            // Locations 0 to 4 match the vertex shader's layout, at float offsets 0, 3, 6, 8 and 9
            // within a 40-byte stride.
            for (GLuint a = 0; a < 5; ++a) {
                glEnableVertexAttribArray(a);
                glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride,
                                      reinterpret_cast<const void *>(offset * sizeof(float)));
                offset += size_t(sizes[a]);
            }
            s.draws.push_back(draw);
        }
        s.nodes.push_back(std::move(pick));
    }
    if (!marks.empty()) {
        glGenVertexArrays(1, &s.markVao);
        glBindVertexArray(s.markVao);
        glGenBuffers(1, &s.markVbo);
        glBindBuffer(GL_ARRAY_BUFFER, s.markVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(marks.size() * sizeof(float)), marks.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        // Each mark is six floats, with the position at offset 0 and the colour at byte offset 12.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<const void *>(3 * sizeof(float)));
        s.markCount = GLsizei(marks.size() / 6);
    }
    glBindVertexArray(0);
    // Opaque surfaces first, then the ones that blend with what lies behind them.
    std::stable_sort(s.draws.begin(), s.draws.end(), [&s](const State::Draw &a, const State::Draw &b) {
        // Rank 0 covers opaque, masked and unknown materials, rank 1 translucent and modulated
        // ones; the stable sort keeps upload order within each rank. pick searches every draw by
        // base, so the reordering does not change what an id means.
        auto rank = [&s](const State::Draw &d) {
            if (d.material < 0 || size_t(d.material) >= s.materials.size()) return 0;
            const scene::Blend blend = s.materials[size_t(d.material)].blend;
            return blend == scene::Blend::Opaque || blend == scene::Blend::Masked ? 0 : 1;
        };
        return rank(a) < rank(b);
    });
}

// Frees the scene's buffers and textures and resets its counts and bounds, leaving the programs
// and pick buffers for the next upload.
void SceneRenderer::clearScene() {
    State &s = *S;
    for (const State::Draw &d : s.draws) {
        glDeleteVertexArrays(1, &d.vao);
        glDeleteBuffers(1, &d.vbo);
    }
    for (const State::Material &m : s.materials)
        if (m.texture != 0) glDeleteTextures(1, &m.texture);
    if (s.untextured != 0) glDeleteTextures(1, &s.untextured);
    if (s.markVao != 0) glDeleteVertexArrays(1, &s.markVao);
    if (s.markVbo != 0) glDeleteBuffers(1, &s.markVbo);
    s.draws.clear();
    s.materials.clear();
    s.nodes.clear();
    s.untextured = s.markVao = s.markVbo = 0;
    s.markCount = 0;
    s.bounds = {};
    s.triangles = 0;
}

void SceneRenderer::release() {
    // With nothing to free it returns at once, so release on a renderer that never initialised
    // makes no GL call.
    if (S->programs[0].id == 0 && S->programs[1].id == 0 && S->markProgram == 0 && S->draws.empty()) return;
    clearScene();
    State &s = *S;
    if (s.pickFbo != 0) glDeleteFramebuffers(1, &s.pickFbo);
    if (s.pickColour != 0) glDeleteRenderbuffers(1, &s.pickColour);
    if (s.pickDepth != 0) glDeleteRenderbuffers(1, &s.pickDepth);
    s.pickFbo = s.pickColour = s.pickDepth = 0;
    s.pickWidth = s.pickHeight = 0;
    // Programs go last, after the scene and the pick framebuffer; both programs[i] and program are
    // reset so initialize can run again.
    for (State::Program &program : s.programs) {
        if (program.id != 0) glDeleteProgram(program.id);
        program = {};
    }
    if (s.markProgram != 0) glDeleteProgram(s.markProgram);
    s.program = s.markProgram = 0;
}

namespace {

struct Frame {
    Matrix4 viewProjection;
};

// The depth range comes from the scene's bounds as seen from the camera, so near and far follow
// where the camera stands. Sizes below 1 count as 1 for the aspect. The result is projection times
// view.
Frame frameFor(const FlyCamera &camera, const geometry::Box3 &bounds, int width, int height) {
    double nearPlane = 1, farPlane = 1;
    camera.depthRange(bounds, nearPlane, farPlane);
    const double aspect = double(std::max(width, 1)) / double(std::max(height, 1));
    return {multiply(camera.projectionMatrix(aspect, nearPlane, farPlane), camera.viewMatrix())};
}

} // namespace

namespace {

// Draws every surface, opaque ones first. Faces turned away from the camera
// (seen from the side their normal does not point to) are culled unless
// their material is two-sided: a level's surfaces face the playable space and
// a subtracted brush's faces look inward, so from outside a level is open to
// look into. Picking draws ids instead of colours, blended surfaces as solid.
void drawSurfaces(SceneRenderer::State &s, const Matrix4 &viewProjection, int32_t selected, bool picking) {
    // Less-or-equal lets a later surface at exactly the same depth overwrite an earlier one.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // Triangles are wound counter-clockwise about their normals in the
    // engine's numbers; the engine's left-handed frame reaches the screen
    // mirrored, so a front face turns clockwise there.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glActiveTexture(GL_TEXTURE0);
    const SceneRenderer::State::Program *current = nullptr;
    bool blending = false;
    for (const SceneRenderer::State::Draw &d : s.draws) {
        const bool known = d.material >= 0 && size_t(d.material) < s.materials.size();
        const SceneRenderer::State::Material *m = known ? &s.materials[size_t(d.material)] : nullptr;
        const scene::Blend blend = m != nullptr ? m->blend : scene::Blend::Opaque;
        const SceneRenderer::State::Program &program = s.programs[blend == scene::Blend::Masked ? 1 : 0];
        // Uniforms shared by every draw are set only when the program changes, which happens as
        // draws move between masked and unmasked materials.
        if (&program != current) {
            current = &program;
            glUseProgram(program.id);
            glUniformMatrix4fv(program.uViewProjection, 1, GL_FALSE, viewProjection.data());
            glUniform1i(program.uSelected, picking ? -1 : selected);
            glUniform1f(program.uLeastShade, kLeastShade);
            glUniform1i(program.uTexture, 0);
            glUniform1i(program.uPicking, picking ? 1 : 0);
        }
        const bool blends = !picking && (blend == scene::Blend::Translucent || blend == scene::Blend::Modulated);
        // Blended draws come last after the sort, so depth writes are turned off once and stay
        // off: blended surfaces are hidden by nearer solid ones but do not hide each other.
        if (blends && !blending) {
            glEnable(GL_BLEND);
            glDepthMask(GL_FALSE);
            blending = true;
        }
        // Translucent adds the source to the destination scaled by one minus the source.
        if (blend == scene::Blend::Translucent) glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
        // Modulated gives twice source times destination, so a mid-grey texel of 0.5 leaves the
        // destination unchanged and darker texels darken it.
        if (blend == scene::Blend::Modulated) glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        // A draw with an unknown material shows both faces and uses the untextured texture and
        // opaque blending.
        if (m == nullptr || m->twoSided)
            glDisable(GL_CULL_FACE);
        else
            glEnable(GL_CULL_FACE);
        glBindTexture(GL_TEXTURE_2D, m != nullptr && m->texture != 0 ? m->texture : s.untextured);
        // Picking forces uBlend to 0, and the MASKED program still discards cut-out texels, so
        // holes in masked surfaces pick what lies behind them.
        glUniform1i(program.uBlend, picking ? 0 : int(blend));
        glUniform1i(program.uUnlit, m != nullptr && m->unlit ? 1 : 0);
        glUniform1ui(program.uPickBase, d.pickBase);
        glUniformMatrix4fv(program.uModel, 1, GL_FALSE, d.model.data());
        glBindVertexArray(d.vao);
        glDrawArrays(GL_TRIANGLES, 0, d.vertexCount);
    }
    // Blending, culling and depth writes are restored, but the depth test stays on, so marks drawn
    // after this are hidden behind surfaces.
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
}

} // namespace

void SceneRenderer::draw(const FlyCamera &camera, int width, int height, unsigned framebuffer) {
    State &s = *S;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, std::max(width, 1), std::max(height, 1));
    // A scissor left on would limit the clear to part of the picture.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(Background[0], Background[1], Background[2], 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // An uninitialised renderer still clears to the background colour.
    if (s.program == 0) return;
    const Frame frame = frameFor(camera, s.bounds, width, height);
    drawSurfaces(s, frame.viewProjection, Selected, false);
    if (s.markCount > 0) {
        // Needed for the mark shader's gl_PointSize to take effect.
        glEnable(GL_PROGRAM_POINT_SIZE);
        glUseProgram(s.markProgram);
        glUniformMatrix4fv(s.uMarkViewProjection, 1, GL_FALSE, frame.viewProjection.data());
        glBindVertexArray(s.markVao);
        glDrawArrays(GL_POINTS, 0, s.markCount);
    }
    glBindVertexArray(0);
    glUseProgram(0);
}

Pick SceneRenderer::pick(const FlyCamera &camera, int width, int height, int x, int y, unsigned framebuffer) {
    State &s = *S;
    Pick result;
    // An uninitialised renderer, an empty scene or a point outside width by height gives a Pick
    // with no hit.
    if (s.program == 0 || s.draws.empty() || x < 0 || y < 0 || x >= width || y >= height) return result;
    // The pick buffers are made once and reallocated only when the size changes.
    if (s.pickFbo == 0 || s.pickWidth != width || s.pickHeight != height) {
        if (s.pickFbo == 0) {
            glGenFramebuffers(1, &s.pickFbo);
            glGenRenderbuffers(1, &s.pickColour);
            glGenRenderbuffers(1, &s.pickDepth);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, s.pickColour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, s.pickDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, s.pickFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.pickColour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.pickDepth);
        s.pickWidth = width;
        s.pickHeight = height;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, s.pickFbo);
    glViewport(0, 0, width, height);
    const int row = height - 1 - y; // GL counts rows from the bottom
    glEnable(GL_SCISSOR_TEST);
    // Only this one pixel is cleared and rasterised, which keeps the id pass cheap; y is counted
    // from the top, so y 0 with height 720 is row 719.
    glScissor(x, row, 1, 1);
    // Clearing to zero makes a pixel that no surface covers read as id 0.
    glClearColor(0, 0, 0, 0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const Frame frame = frameFor(camera, s.bounds, width, height);
    drawSurfaces(s, frame.viewProjection, -1, true);
    glBindVertexArray(0);
    glUseProgram(0);
    uint8_t pixel[4] = {};
    glReadPixels(x, row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The shader wrote the id's bytes low first into red, green, blue and alpha; RGBA8 stores each
    // byte exactly, so they reassemble unchanged.
    const uint32_t id = uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
    if (id == 0) return result;
    // The draw whose ids hold this one: the last with a base at or below it.
    const State::Draw *hit = nullptr;
    for (const State::Draw &d : s.draws)
        if (d.pickBase <= id && (hit == nullptr || d.pickBase > hit->pickBase)) hit = &d;
    if (hit == nullptr) return result;
    result.hit = true;
    result.node = hit->node;
    result.primitive = hit->primitive;
    result.material = hit->material;
    result.triangle = id - hit->pickBase;
    const State::NodePick &node = s.nodes[size_t(hit->node)];
    result.actor = node.actor;
    const std::vector<uint32_t> &surfaces = node.triangleSurfaces[size_t(hit->primitive)];
    // The surface is known only when the primitive listed one for this triangle, and its actor
    // replaces the node's only when that surface number is in range.
    if (result.triangle < surfaces.size()) {
        const uint32_t surface = surfaces[result.triangle];
        result.surface = int32_t(surface);
        if (surface < node.surfaceActors.size()) result.actor = node.surfaceActors[surface];
    }
    return result;
}

} // namespace render3d
