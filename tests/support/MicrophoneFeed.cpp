#include "support/MicrophoneFeed.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace murvel::test {

MicrophoneFeed::MicrophoneFeed(const QString& fifo, QByteArray samples)
    : m_thread([this, path = fifo.toLocal8Bit(), samples = std::move(samples)] {
          // The sound server holds the pipe open for reading, so opening it does not wait.
          const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
          qsizetype written = 0;
          while (fd >= 0 && written < samples.size() && !m_stop) {
              pollfd ready{fd, POLLOUT, 0};
              if (::poll(&ready, 1, 100) <= 0)
                  continue;
              const auto n = ::write(fd, samples.constData() + written, std::size_t(samples.size() - written));
              if (n < 0 && errno == EAGAIN)
                  continue;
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
