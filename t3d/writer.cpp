// The writer half of TParser: turns a subtree back into normalised T3D text.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "parser.h"

namespace t3d {

std::string FormatFloat(double value) {
    // Scientific with 15 significant digits gives the rounded digits and the
    // exponent; the plain decimal text is then laid out by hand, so that no
    // locale and no exponent notation can reach the file.
    char sci[64];
    auto [end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
    if (ec != std::errc()) return "0.0";
    std::string_view text(sci, size_t(end - sci));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    if (text == "inf" || text == "nan") return out + std::string(text); // parsed input never holds these

    size_t e = text.find('e');
    std::string digits;
    digits += text[0];
    digits.append(text.substr(2, e - 2)); // skip the "."
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    if (digits == "0") exponent = 0;

    // value = 0.digits * 10^(exponent + 1)
    const int pointAt = exponent + 1; // digits before the decimal point
    if (pointAt <= 0) {
        out += "0.";
        out.append(size_t(-pointAt), '0');
        out += digits;
    } else if (size_t(pointAt) >= digits.size()) {
        out += digits;
        out.append(size_t(pointAt) - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, size_t(pointAt));
        out += '.';
        out.append(digits, size_t(pointAt), std::string::npos);
    }
    return out;
}

// Collects output in a buffer and hands it to the file in large pieces.
class TWriter {
public:
    TWriter(TParser &parser, std::FILE *file) : parser_(parser), file_(file) {}

    void WriteTree(const TTreeNodeT3D *node) {
        parser_.Depth = 0;
        parser_.NodesWritten = 0;
        WriteNode(node, "\r\n", true);
        Flush();
    }

    bool Ok() const { return ok_; }
    std::string &Text() { return buffer_; }

private:
    static constexpr size_t kFlushAt = 1 << 16;

    void Indent() { buffer_.append(size_t(parser_.Depth) * 4, ' '); }
    void Name(int32_t slot) { buffer_ += parser_.Tree.Name(slot); }
    void Float(double v) { buffer_ += FormatFloat(v); }

    void Head(const TTreeNodeT3D *node) {
        switch (node->Kind) {
        case nkBlock: buffer_ += "Begin "; Name(node->NameIndex); buffer_ += "\r\n"; break;
        case nkGroup: Name(node->NameIndex); buffer_ += "=("; break;
        case nkList: Name(node->NameIndex); buffer_ += "   "; break;
        case nkVector: {
            const double *v = node->AsVector();
            Name(node->NameIndex);
            buffer_ += "   ";
            Float(v[0]);
            buffer_ += ',';
            Float(v[1]);
            buffer_ += ',';
            Float(v[2]);
            break;
        }
        case nkInteger: Name(node->NameIndex); buffer_ += '='; buffer_ += std::to_string(node->AsInteger()); break;
        case nkBoolean:
            Name(node->NameIndex);
            buffer_ += node->AsInteger() == T3D_BOOLEAN_TRUE ? "=true" : "=false";
            break;
        case nkIdentifier:
        case nkString:
        case nkQuotedIdentifier: Name(node->NameIndex); buffer_ += '='; Name(node->Value.Integer); break;
        case nkFloat: Name(node->NameIndex); buffer_ += '='; Float(node->AsFloat()); break;
        default: break;
        }
    }

    void WriteNode(const TTreeNodeT3D *node, const char *terminator, bool indented) {
        if (indented) Indent();
        Head(node);
        if (node->Kind == nkBlock) ++parser_.Depth;
        for (const TTreeNodeT3D *child = node->FirstChild; child != nullptr; child = child->Next) {
            if (node->Kind == nkGroup)
                WriteNode(child, child->Next != nullptr ? "," : "", false);
            else if (node->Kind == nkList)
                WriteNode(child, " ", false);
            else
                WriteNode(child, "\r\n", true);
        }
        if (node->Kind == nkBlock) {
            --parser_.Depth;
            Indent();
            buffer_ += "End ";
            Name(node->NameIndex);
        } else if (node->Kind == nkGroup) {
            buffer_ += ')';
        }
        buffer_ += terminator;
        if (file_ != nullptr && buffer_.size() >= kFlushAt) Flush();
        ++parser_.NodesWritten;
        if (parser_.NodesWritten % 1024 == 0 && parser_.OnProgress)
            parser_.OnProgress(std::to_string(parser_.NodesWritten) + " nodes processed");
    }

    void Flush() {
        if (file_ == nullptr || buffer_.empty()) return;
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) ok_ = false;
        buffer_.clear();
    }

    TParser &parser_;
    std::FILE *file_;
    std::string buffer_;
    bool ok_ = true;
};

std::string TParser::WriteToString(const TTreeNodeT3D *node) {
    if (node == nullptr) return {};
    TWriter writer(*this, nullptr);
    writer.WriteTree(node);
    return std::move(writer.Text());
}

namespace {

// Where the text really goes: a symbolic link is followed, so that saving
// through it updates the file it points to instead of replacing the link.
std::string ResolveTarget(const std::string &fileName) {
    struct stat st;
    if (lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(fileName.c_str(), resolved) != nullptr) return resolved;
    }
    return fileName;
}

mode_t ModeForNewFile() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool TParser::SaveNode(const TTreeNodeT3D *node, const std::string &fileName) {
    SaveError.clear();
    if (Input.Busy) {
        SaveError = "busy";
        return false;
    }
    if (node == nullptr) {
        SaveError = "nothing to write";
        return false; // the target is neither created nor emptied
    }
    Input.Busy = true;

    const std::string target = ResolveTarget(fileName);
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = folder + (slash == std::string::npos ? "/." : ".") + base + ".XXXXXX";

    bool ok = false;
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        SaveError = std::strerror(errno);
    } else {
        struct stat st;
        mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : ModeForNewFile();
        fchmod(fd, mode);
        std::FILE *file = fdopen(fd, "wb");
        if (file == nullptr) {
            SaveError = std::strerror(errno);
            close(fd);
        } else {
            TWriter writer(*this, file);
            writer.WriteTree(node);
            ok = writer.Ok() && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
            if (!ok) SaveError = std::strerror(errno);
            if (std::fclose(file) != 0 && ok) {
                ok = false;
                SaveError = std::strerror(errno);
            }
        }
        if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
            ok = false;
            SaveError = std::strerror(errno);
        }
        if (!ok) std::remove(temp.c_str());
    }
    Input.Busy = false;
    return ok;
}

} // namespace t3d
