#include "GbkCodec.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace {

// iconv descriptors are not thread-safe; one per thread and direction, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv_open failed");
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    QByteArray run(const QByteArray& in) {
        QByteArray out;
        if (in.isEmpty())
            return out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(in.size() * 2 + 8);
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = size_t(in.size());
        char* dst = out.data();
        size_t dstLeft = size_t(out.size());
        while (srcLeft > 0) {
            size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            if (r != size_t(-1))
                break;
            if (errno == E2BIG) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = size_t(out.size() - used);
            } else {
                // An invalid or truncated sequence: keep a replacement and go on rather than
                // losing the rest of the text.
                if (dstLeft < 1) {
                    const qsizetype used = dst - out.data();
                    out.resize(out.size() * 2);
                    dst = out.data() + used;
                    dstLeft = size_t(out.size() - used);
                }
                *dst++ = '?';
                --dstLeft;
                ++src;
                --srcLeft;
            }
        }
        out.resize(dst - out.data());
        return out;
    }

private:
    iconv_t m_cd;
};

} // namespace

namespace gbk {

QByteArray encode(const QString& text) {
    thread_local Converter conv("GB18030", "UTF-8");
    return conv.run(text.toUtf8());
}

QString decode(const QByteArray& bytes) {
    thread_local Converter conv("UTF-8", "GB18030");
    return QString::fromUtf8(conv.run(bytes));
}

} // namespace gbk
