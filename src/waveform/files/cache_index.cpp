#include "waveform/files/cache_index.hpp"

#include <sstream>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

// The stock text archive sizes a string or a collection from the count in the
// text before reading its items, so a damaged index could ask for any amount
// of memory. This archive reads the same text but refuses every count larger
// than the text itself, and every class version above 0 (the stock reader no
// longer checks it).
namespace tarvek::cache_index {

class BoundedTextIArchive : public boost::archive::text_iarchive_impl<BoundedTextIArchive> {
    using Base = boost::archive::text_iarchive_impl<BoundedTextIArchive>;
    friend class boost::archive::detail::interface_iarchive<BoundedTextIArchive>;
    friend class boost::archive::basic_text_iarchive<BoundedTextIArchive>;
    friend class boost::archive::load_access;

  public:
    BoundedTextIArchive(std::istream& is, std::size_t limit) : Base(is, 0), limit_(limit) {
        init();
    }

  protected:
    template <class T>
    void load_override(T& t) {
        Base::load_override(t);
    }
    void load_override(boost::serialization::collection_size_type& count) {
        Base::load_override(count);
        check(count);
    }
    void load_override(boost::archive::version_type& version) {
        Base::load_override(version);
        if (version > boost::archive::version_type(0)) {
            throw boost::archive::archive_exception(
                boost::archive::archive_exception::unsupported_class_version);
        }
    }

    using Base::load;
    void load(std::string& s) {
        std::size_t size = 0;
        Base::load(size);
        check(size);
        is.get();  // the single space before the bytes
        s.resize(size);
        if (size > 0) {
            is.read(s.data(), static_cast<std::streamsize>(size));
        }
        if (is.fail()) {
            throw boost::archive::archive_exception(
                boost::archive::archive_exception::input_stream_error);
        }
    }

  private:
    void check(std::size_t count) const {
        if (count > limit_) {
            throw boost::archive::archive_exception(
                boost::archive::archive_exception::input_stream_error);
        }
    }

    std::size_t limit_;
};

}  // namespace tarvek::cache_index

#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>

namespace boost::archive {
template class detail::archive_serializer_map<tarvek::cache_index::BoundedTextIArchive>;
template class basic_text_iarchive<tarvek::cache_index::BoundedTextIArchive>;
template class text_iarchive_impl<tarvek::cache_index::BoundedTextIArchive>;
}  // namespace boost::archive

namespace tarvek {

template <class Archive>
void CachedParser::CacheEntry::serialize(Archive& archive, unsigned int /*version*/) {
    archive& sourceFile;
    archive& cacheFile;
    archive& size;
    archive& lastUse;
    archive& hash;
}

namespace cache_index {

std::string write(const CachedParser::Entries& entries) {
    std::ostringstream out;
    {
        boost::archive::text_oarchive archive(out);
        archive << entries;
    }
    return out.str();
}

void read(const std::string& text, CachedParser::Entries& entries) {
    std::istringstream in(text);
    BoundedTextIArchive archive(in, text.size());
    archive >> entries;
}

}  // namespace cache_index
}  // namespace tarvek
