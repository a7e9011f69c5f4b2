#include "support/MicrophoneFeed.h"

#include <fcntl.h>
#include <unistd.h>

namespace murvel::test {

MicrophoneFeed::MicrophoneFeed(const QString& fifo, QByteArray samples)
    : m_thread([this, path = fifo.toLocal8Bit(), samples = std::move(samples)] {
          const int fd = ::open(path.constData(), O_WRONLY);
          qsizetype written = 0;
          while (fd >= 0 && written < samples.size()) {
              const auto n = ::write(fd, samples.constData() + written, std::size_t(samples.size() - written));
              if (n <= 0)
                  break;
              written += n;
          }
          if (fd >= 0)
              ::close(fd);
          m_complete = written == samples.size();
          m_done = true;
      })
{
}

} // namespace murvel::test
