// Model objects: the BSP arrays of a level's compiled geometry and the
// polygons (Polys object) of a brush.
#include "map_objects.h"

namespace pkg::mapread {

namespace {

// Smallest serialized size of each element: bounds each count by the bytes left.
constexpr uint64_t kVectorBytes = 12;
constexpr uint64_t kNodeBytes = 16 + 8 + 1 + 7 + 2 + 1 + 8;
constexpr uint64_t kSurfaceBytes = 1 + 4 + 6 + 4 + 1;
constexpr uint64_t kVertBytes = 2;
constexpr uint64_t kPolygonBytes = 1 + 4 * 12 + 4 + 5 + 4;
constexpr int32_t kMaxZones = 64;

void readVectors(TPackageUT &p, std::vector<MapVector> &list, const char *what) {
    int32_t count = readCount(p, kVectorBytes, what);
    list.resize(size_t(count));
    for (MapVector &v : list) v = readVector(p);
}

void readNodes(TPackageUT &p, std::vector<MapBspNode> &nodes) {
    int32_t count = readCount(p, kNodeBytes, "node");
    nodes.resize(size_t(count));
    for (MapBspNode &n : nodes) {
        for (float &f : n.Plane) f = readFloat(p);
        n.ZoneMask = readQword(p);
        n.NodeFlags = p.Read_Byte();
        n.VertPool = p.Read_Index();
        n.Surface = p.Read_Index();
        n.Back = p.Read_Index();
        n.Front = p.Read_Index();
        n.CoPlanar = p.Read_Index();
        n.CollisionBound = p.Read_Index();
        n.RenderBound = p.Read_Index();
        n.Zone[0] = p.Read_Byte();
        n.Zone[1] = p.Read_Byte();
        n.VertexCount = p.Read_Byte();
        n.Leaf[0] = int32_t(p.Read_Int32());
        n.Leaf[1] = int32_t(p.Read_Int32());
    }
}

void readSurfaces(TPackageUT &p, std::vector<MapBspSurface> &surfaces) {
    int32_t count = readCount(p, kSurfaceBytes, "surface");
    surfaces.resize(size_t(count));
    for (MapBspSurface &s : surfaces) {
        s.Texture = p.Read_Index();
        s.PolyFlags = p.Read_Int32();
        s.Base = p.Read_Index();
        s.Normal = p.Read_Index();
        s.TextureU = p.Read_Index();
        s.TextureV = p.Read_Index();
        s.LightMap = p.Read_Index();
        s.BrushPoly = p.Read_Index();
        s.PanU = int16_t(p.Read_Word());
        s.PanV = int16_t(p.Read_Word());
        s.Actor = p.Read_Index();
    }
}

void readVerts(TPackageUT &p, std::vector<MapBspVert> &verts) {
    int32_t count = readCount(p, kVertBytes, "vertex");
    verts.resize(size_t(count));
    for (MapBspVert &v : verts) {
        v.Point = p.Read_Index();
        v.Side = p.Read_Index();
    }
}

bool inside(int32_t i, size_t size) { return i >= 0 && size_t(i) < size; }

// Every index the arrays hold points into them; the first that does not is the error.
std::string checkIndices(const MapModel &m) {
    for (size_t i = 0; i < m.Nodes.size(); ++i) {
        const MapBspNode &n = m.Nodes[i];
        if (!inside(n.Surface, m.Surfaces.size())) return "node " + std::to_string(i) + " names no surface";
        if (n.VertexCount > 0 &&
            (n.VertPool < 0 || uint64_t(n.VertPool) + n.VertexCount > m.Verts.size()))
            return "node " + std::to_string(i) + " names vertices outside the vertex list";
        // The vertex list keeps stale entries no node uses: only the used ones must name points.
        for (uint8_t k = 0; k < n.VertexCount; ++k)
            if (!inside(m.Verts[size_t(n.VertPool) + k].Point, m.Points.size()))
                return "node " + std::to_string(i) + " has a vertex that names no point";
        for (int32_t child : {n.Back, n.Front, n.CoPlanar})
            if (child != -1 && !inside(child, m.Nodes.size())) return "node " + std::to_string(i) + " names no node";
    }
    for (size_t i = 0; i < m.Surfaces.size(); ++i) {
        const MapBspSurface &s = m.Surfaces[i];
        if (!inside(s.Base, m.Points.size()) || !inside(s.Normal, m.Vectors.size()) ||
            !inside(s.TextureU, m.Vectors.size()) || !inside(s.TextureV, m.Vectors.size()))
            return "surface " + std::to_string(i) + " names a point or vector outside the model";
    }
    return {};
}

} // namespace

bool readModelPolys(TPackageUT &p, int32_t ref, MapModel &model, std::string &error, bool countOnly) {
    TObjectExUT *e = exportOfClass(p, ref, "Polys");
    if (e == nullptr) {
        error = "model " + model.Name + " names no Polys object";
        return false;
    }
    if (!ObjectScope::fits(p, *e, error)) return false;
    ObjectScope scope(p, *e);
    try {
        skipStateFrame(p, *e);
        if (!readProperties(p, nullptr, nullptr, error)) return false;
        int32_t count = int32_t(p.Read_Int32());
        p.Read_Int32(); // room the editor had reserved
        if (count < 0 || uint64_t(count) * kPolygonBytes > p.Stream->Remaining())
            throw TReadErrorUT("polygon count " + std::to_string(count) + " does not fit the object");
        model.PolygonCount = count;
        if (countOnly) return true;
        model.Polygons.resize(size_t(count));
        for (MapPolygon &poly : model.Polygons) {
            int32_t vertices = p.Read_Index();
            if (vertices < 0 || vertices > kMaxPolygonVertices)
                throw TReadErrorUT("polygon with " + std::to_string(vertices) + " vertices");
            poly.Base = readVector(p);
            poly.Normal = readVector(p);
            poly.TextureU = readVector(p);
            poly.TextureV = readVector(p);
            poly.Vertices.resize(size_t(vertices));
            for (MapVector &v : poly.Vertices) v = readVector(p);
            poly.Flags = p.Read_Int32();
            poly.Actor = p.Read_Index();
            poly.Texture = p.Read_Index();
            poly.ItemName = readName(p);
            poly.Link = p.Read_Index();
            poly.BrushPoly = p.Read_Index();
            poly.PanU = int16_t(p.Read_Word());
            poly.PanV = int16_t(p.Read_Word());
            poly.TextureName = nameOfRef(p, poly.Texture);
        }
    } catch (const TReadErrorUT &x) {
        error = "polygons of " + model.Name + ": " + x.what();
        model.Polygons.clear();
        model.PolygonCount = 0;
        return false;
    }
    return true;
}

namespace {

bool readModelInto(TPackageUT &p, int32_t ref, MapModel &model, std::string &error, bool withPolys) {
    TObjectExUT *e = exportOfClass(p, ref, "Model");
    if (e == nullptr) {
        error = "reference " + std::to_string(ref) + " names no Model";
        return false;
    }
    model = MapModel();
    model.Export = ref;
    model.Name = nameOfRef(p, ref);
    if (!ObjectScope::fits(p, *e, error)) return false;
    {
        ObjectScope scope(p, *e);
        try {
            skipStateFrame(p, *e);
            if (!readProperties(p, nullptr, nullptr, error)) {
                error = "model " + model.Name + ": " + error;
                return false;
            }
            model.BoundsMin = readVector(p);
            model.BoundsMax = readVector(p);
            p.Read_Byte();                   // bounds valid
            for (int i = 0; i < 4; ++i) readFloat(p); // bounding sphere
            readVectors(p, model.Vectors, "vector");
            readVectors(p, model.Points, "point");
            readNodes(p, model.Nodes);
            readSurfaces(p, model.Surfaces);
            readVerts(p, model.Verts);
            model.SharedSides = int32_t(p.Read_Int32());
            int32_t zones = int32_t(p.Read_Int32());
            if (zones < 0 || zones > kMaxZones) throw TReadErrorUT("zone count " + std::to_string(zones));
            model.Zones.resize(size_t(zones));
            for (MapZone &z : model.Zones) {
                z.ZoneActor = p.Read_Index();
                z.Connectivity = readQword(p);
                z.Visibility = readQword(p);
            }
            model.PolysRef = p.Read_Index();
        } catch (const TReadErrorUT &x) {
            error = "model " + model.Name + ": " + x.what();
            return false;
        }
    }
    std::string bad = checkIndices(model);
    if (!bad.empty()) {
        error = "model " + model.Name + ": " + bad;
        return false;
    }
    if (withPolys && model.PolysRef != 0 && !readModelPolys(p, model.PolysRef, model, error)) return false;
    return true;
}

} // namespace

bool readModel(TPackageUT &p, int32_t ref, MapModel &model, std::string &error, bool withPolys) {
    // Nothing of a model that fails is kept: what is kept has every index checked.
    MapModel read;
    if (!readModelInto(p, ref, read, error, withPolys)) {
        model = MapModel();
        return false;
    }
    model = std::move(read);
    return true;
}

} // namespace pkg::mapread
