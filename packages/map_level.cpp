#include "map_level.h"

#include <algorithm>
#include <unordered_map>

#include "map_objects.h"

namespace pkg {

using namespace mapread;

namespace {

// Bytes of object data one map may read in all: real objects do not overlap,
// so their sizes add up to less than the file; a hostile table that points
// many objects at one large range runs out instead of taking quadratic time.
uint64_t dataBudgetFor(uint64_t fileSize) { return 2 * fileSize + 65536; }

// Warnings kept in full; a hostile file could make one per byte.
constexpr size_t kMaxWarnings = 1000;

class LevelReader {
public:
    LevelReader(TPackageUT &p, MapLevel &level, MapRead what)
        : p_(p), level_(level), budget_(dataBudgetFor(p.Stream->Size())), counts_(what == MapRead::Counts) {}

    bool read(std::string &error);

private:
    bool spend(const TObjectExUT &e, std::string &error) {
        uint64_t size = e.SerialSize > 0 ? uint64_t(e.SerialSize) : 0;
        if (exhausted_ || size > budget_) {
            exhausted_ = true;
            error = "objects overlap: more data than the file holds";
            return false;
        }
        budget_ -= size;
        return true;
    }
    void warn(std::string text) {
        if (level_.Warnings.size() < kMaxWarnings)
            level_.Warnings.push_back(std::move(text));
        else
            ++unshown_;
    }
    bool readActorList(const TObjectExUT &levelObject, std::vector<int32_t> &actors, int32_t &modelRef,
                       std::string &error);
    template <typename Fn>
    void inFileOrder(const std::vector<int32_t> &refs, Fn &&read);
    bool readActor(int32_t ref, MapActor &actor, int32_t &brushRef);
    std::vector<int32_t> readBrushes(const std::vector<int32_t> &modelRefs, const std::vector<std::string> &actorNames);

    TPackageUT &p_;
    MapLevel &level_;
    uint64_t budget_;
    const bool counts_; // counting only: no property values, no polygons
    bool exhausted_ = false;
    size_t unshown_ = 0;     // warnings beyond kMaxWarnings
    size_t leftOut_ = 0;     // actors not read once the data budget ran out
};

TObjectExUT *findLevel(TPackageUT &p) {
    std::vector<TObjectExUT *> levels;
    p.Exports_FindByClass(&levels, "Level");
    for (TObjectExUT *e : levels)
        if (p.Name_Get(e->ObjectName) == "MyLevel") return e;
    return levels.empty() ? nullptr : levels.front();
}

} // namespace

bool LevelReader::readActorList(const TObjectExUT &e, std::vector<int32_t> &actors, int32_t &modelRef,
                                std::string &error) {
    if (!ObjectScope::fits(p_, e, error) || !spend(e, error)) return false;
    ObjectScope scope(p_, e);
    try {
        skipStateFrame(p_, e);
        if (!readProperties(p_, nullptr, nullptr, error)) return false;
        // The actor list is stored with its count and its reserved room.
        int32_t count = int32_t(p_.Read_Int32());
        p_.Read_Int32();
        if (count < 0 || uint64_t(count) > p_.Stream->Remaining())
            throw TReadErrorUT("actor count " + std::to_string(count) + " does not fit the object");
        actors.resize(size_t(count));
        for (int32_t &ref : actors) ref = p_.Read_Index();
    } catch (const TReadErrorUT &x) {
        error = x.what();
        return false;
    }
    // The level's URL, then its model. A level whose URL does not read still
    // has its actors; it only lacks its compiled geometry.
    try {
        for (int i = 0; i < 4; ++i) readString(p_); // protocol, host, map, portal
        int32_t options = readCount(p_, 1, "URL option");
        for (int32_t i = 0; i < options; ++i) readString(p_);
        p_.Read_Int32(); // port
        p_.Read_Int32(); // valid
        modelRef = p_.Read_Index();
    } catch (const TReadErrorUT &x) {
        warn(std::string("the level's URL does not read: ") + x.what());
        modelRef = 0;
    }
    return true;
}

// Objects are read in the order of their data in the file, whatever order
// the level lists them in, so that the stream reads the file once front to
// back; the results are put back in the level's order.
template <typename Fn>
void LevelReader::inFileOrder(const std::vector<int32_t> &refs, Fn &&read) {
    std::vector<size_t> order(refs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto offset = [&](size_t i) {
        const TObjectExUT *e = p_.Export_OfObjectRef(refs[i]);
        return e ? int64_t(e->SerialOffset) : -1;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return offset(a) < offset(b); });
    for (size_t i : order) read(i);
}

bool LevelReader::readActor(int32_t ref, MapActor &actor, int32_t &brushRef) {
    TObjectExUT *e = p_.Export_OfObjectRef(ref);
    std::string error;
    if (e == nullptr) {
        warn("actor list names " + std::to_string(ref) + ", not an object of this package");
        return false;
    }
    if (exhausted_) {
        ++leftOut_;
        return false;
    }
    actor.Export = ref;
    actor.ClassName = classOfRef(p_, ref);
    actor.Name = nameOfRef(p_, ref);
    if (actor.ClassName.empty() || actor.Name.empty()) {
        warn("actor list entry " + std::to_string(ref) + " has no class or name");
        return false;
    }
    // The editor's viewpoints are kept with the level but are no part of the map.
    if (actor.ClassName == "Camera") return false;
    ActorFacts facts;
    bool ok = ObjectScope::fits(p_, *e, error) && spend(*e, error);
    if (ok) {
        ObjectScope scope(p_, *e);
        try {
            skipStateFrame(p_, *e);
            ok = readProperties(p_, counts_ ? nullptr : &actor.Properties, &facts, error);
        } catch (const TReadErrorUT &x) {
            error = x.what();
            ok = false;
        }
    }
    if (!ok) {
        warn(actor.Name + ": properties not read: " + error);
        return false;
    }
    for (const std::string &skipped : facts.Skipped)
        warn(actor.Name + ": property " + skipped + " left out: its layout is not known");
    actor.Location = facts.Location;
    brushRef = facts.BrushRef != 0 && classOfRef(p_, facts.BrushRef) == "Model" ? facts.BrushRef : 0;
    return true;
}

// The brushes of the actors read: each model once, its BSP part first, then
// the polygons, each pass in file order. Answers the index in Brushes of
// each entry of modelRefs (-1 for one that did not read).
std::vector<int32_t> LevelReader::readBrushes(const std::vector<int32_t> &modelRefs,
                                              const std::vector<std::string> &actorNames) {
    std::vector<MapModel> models(modelRefs.size());
    std::vector<char> ok(modelRefs.size(), 0);
    inFileOrder(modelRefs, [&](size_t i) {
        std::string error;
        TObjectExUT *e = p_.Export_OfObjectRef(modelRefs[i]);
        if (e == nullptr)
            warn(actorNames[i] + ": its brush is not in this package");
        else if (!spend(*e, error) || !readModel(p_, modelRefs[i], models[i], error, false))
            warn(actorNames[i] + ": brush not read: " + error);
        else
            ok[i] = 1;
    });
    std::vector<int32_t> polysRefs(modelRefs.size());
    for (size_t i = 0; i < models.size(); ++i) polysRefs[i] = ok[i] ? models[i].PolysRef : 0;
    inFileOrder(polysRefs, [&](size_t i) {
        if (!ok[i] || polysRefs[i] == 0) return;
        std::string error;
        TObjectExUT *e = p_.Export_OfObjectRef(polysRefs[i]);
        if (e != nullptr && !spend(*e, error)) {
            warn(actorNames[i] + ": brush not read: " + error);
            ok[i] = 0;
        } else if (!readModelPolys(p_, polysRefs[i], models[i], error, counts_)) {
            warn(actorNames[i] + ": brush not read: " + error);
            ok[i] = 0;
        }
    });
    std::vector<int32_t> index(modelRefs.size(), -1);
    for (size_t i = 0; i < models.size(); ++i) {
        if (!ok[i]) continue;
        index[i] = int32_t(level_.Brushes.size());
        level_.Brushes.push_back(std::move(models[i]));
    }
    return index;
}

bool LevelReader::read(std::string &error) {
    TObjectExUT *levelObject = findLevel(p_);
    if (levelObject == nullptr) {
        error = "the package holds no level (it is not a map)";
        return false;
    }
    level_.LevelName = p_.Name_Get(levelObject->ObjectName);
    std::vector<int32_t> listed;
    int32_t modelRef = 0;
    if (!readActorList(*levelObject, listed, modelRef, error)) {
        error = "the level's actor list does not read: " + error;
        return false;
    }
    std::vector<int32_t> refs;
    std::vector<bool> seen(p_.ExportTable.size() + 1, false);
    size_t repeats = 0;
    int32_t firstRepeat = 0;
    for (int32_t ref : listed) {
        if (ref == 0) continue; // a deleted actor's slot
        if (ref > 0 && size_t(ref) < seen.size()) {
            if (seen[size_t(ref)]) {
                if (repeats++ == 0) firstRepeat = ref;
                continue;
            }
            seen[size_t(ref)] = true;
        }
        refs.push_back(ref);
    }
    if (repeats > 0)
        warn("the actor list repeats " + std::to_string(repeats) + " entries (the first: " +
             nameOfRef(p_, firstRepeat) + "); each actor is read once");

    std::vector<MapActor> actors(refs.size());
    std::vector<int32_t> brushRefs(refs.size(), 0);
    std::vector<char> kept(refs.size(), 0);
    inFileOrder(refs, [&](size_t i) { kept[i] = readActor(refs[i], actors[i], brushRefs[i]); });
    if (leftOut_ > 0)
        warn(std::to_string(leftOut_) + " actors left out: objects overlap, more data than the file holds");

    // Each model once, in the order the level first names it.
    std::vector<int32_t> modelRefs;
    std::vector<std::string> firstUsers;
    std::unordered_map<int32_t, size_t> modelSlot;
    for (size_t i = 0; i < refs.size(); ++i)
        if (kept[i] && brushRefs[i] != 0 && modelSlot.emplace(brushRefs[i], modelRefs.size()).second) {
            modelRefs.push_back(brushRefs[i]);
            firstUsers.push_back(actors[i].Name);
        }
    const std::vector<int32_t> brushIndex = readBrushes(modelRefs, firstUsers);
    for (size_t i = 0; i < refs.size(); ++i) {
        if (!kept[i]) continue;
        if (brushRefs[i] != 0) actors[i].Brush = brushIndex[modelSlot[brushRefs[i]]];
        level_.Actors.push_back(std::move(actors[i]));
    }

    if (modelRef != 0) {
        TObjectExUT *e = p_.Export_OfObjectRef(modelRef);
        std::string why;
        if (e != nullptr && spend(*e, why) && readModel(p_, modelRef, level_.Geometry, why))
            level_.HasGeometry = true;
        else
            warn("the level's geometry does not read: " + (why.empty() ? "no model" : why));
    }
    if (unshown_ > 0) level_.Warnings.push_back(std::to_string(unshown_) + " more warnings");
    return true;
}

bool readMapLevel(TPackageUT &package, MapLevel &level, std::string &error, MapRead what) {
    level = MapLevel();
    if (!package.Load_Tables()) {
        error = package.ErrorText;
        return false;
    }
    level.Version = package.Header.VersionNumber();
    if (level.Version > 69) {
        error = "package version " + std::to_string(level.Version) + " is not a first-generation map (61-69)";
        return false;
    }
    for (const auto &import : package.ImportTable)
        if (import->OuterPackage == 0 && package.Name_Get(import->ClassName) == "Package")
            level.Imports.push_back(package.Name_Get(import->ObjectName));
    if (!package.Stream_Open()) {
        error = package.ErrorText;
        return false;
    }
    LevelReader reader(package, level, what);
    return reader.read(error);
}

MapCounts countMapLevel(const MapLevel &level) {
    MapCounts c;
    c.Actors = int(level.Actors.size());
    for (const MapActor &a : level.Actors) {
        ++c.ActorsByClass[a.ClassName];
        if (a.Brush >= 0) {
            ++c.Brushes;
            c.Polygons += level.Brushes[size_t(a.Brush)].PolygonCount;
        }
    }
    if (level.HasGeometry) {
        c.Surfaces = int(level.Geometry.Surfaces.size());
        c.Zones = int(level.Geometry.Zones.size());
    }
    return c;
}

} // namespace pkg
