// The terminal a program module of the page (the solver) runs on: its standard output goes to
// the page's terminal as bytes, its standard input comes from the page's keyboard with the
// read timing of a terminal in non-canonical mode (VMIN and VTIME, as the program sets them
// with tcsetattr), and it sees an 80x25 terminal. Module.tty is given by the page:
//   write(bytes), read(capacity, vmin, vtime, lflag) -> Promise<Uint8Array>,
// with ttyVmin, ttyVtime and ttyLflag (the local modes: ISIG, ICANON, ...) as it starts.
mergeInto(LibraryManager.library, {
  fd_write: function(fd, iov, iovcnt, pnum) {
    var written = 0;
    for (var i = 0; i < iovcnt; i++) {
      var ptr = HEAPU32[(iov + i * 8) >> 2];
      var len = HEAPU32[(iov + i * 8 + 4) >> 2];
      if (fd === 1 || fd === 2) Module.tty.write(HEAPU8.slice(ptr, ptr + len));
      written += len;
    }
    HEAPU32[pnum >> 2] = written;
    return 0;
  },
  fd_read__deps: ['$Asyncify'],
  fd_read: function(fd, iov, iovcnt, pnum) {
    return Asyncify.handleSleep(function(wakeUp) {
      var capacity = 0;
      for (var i = 0; i < iovcnt; i++) capacity += HEAPU32[(iov + i * 8 + 4) >> 2];
      if (fd !== 0 || capacity === 0) {
        HEAPU32[pnum >> 2] = 0;
        wakeUp(0);
        return;
      }
      Module.tty.read(capacity, Module.ttyVmin, Module.ttyVtime, Module.ttyLflag).then(function(bytes) {
        var done = 0;
        for (var i = 0; i < iovcnt && done < bytes.length; i++) {
          var ptr = HEAPU32[(iov + i * 8) >> 2];
          var len = HEAPU32[(iov + i * 8 + 4) >> 2];
          var part = bytes.subarray(done, done + len);
          HEAPU8.set(part, ptr);
          done += part.length;
        }
        HEAPU32[pnum >> 2] = done;
        wakeUp(0);
      });
    });
  },
  // isatty: the standard streams are a character device.
  fd_fdstat_get: function(fd, pbuf) {
    if (fd > 2) return 8;  // EBADF
    HEAPU8.fill(0, pbuf, pbuf + 24);
    HEAPU8[pbuf] = 2;  // __WASI_FILETYPE_CHARACTER_DEVICE
    return 0;
  },
  // tcgetattr and tcsetattr (struct termios: four flag words, c_line, then c_cc, where VTIME
  // is 5 and VMIN 6), and the window size.
  __syscall_ioctl: function(fd, op, varargs) {
    SYSCALLS.varargs = varargs;
    var argp = SYSCALLS.get();
    if (fd > 2) return -59;  // ENOTTY
    if (op === 0x5401) {     // TCGETS
      HEAPU8.fill(0, argp, argp + 60);
      HEAPU32[(argp + 12) >> 2] = Module.ttyLflag;
      HEAPU8[argp + 17 + 6] = Module.ttyVmin;
      HEAPU8[argp + 17 + 5] = Module.ttyVtime;
      return 0;
    }
    if (op === 0x5402 || op === 0x5403 || op === 0x5404) {  // TCSETS, TCSETSW, TCSETSF
      Module.ttyLflag = HEAPU32[(argp + 12) >> 2];
      Module.ttyVmin = HEAPU8[argp + 17 + 6];
      Module.ttyVtime = HEAPU8[argp + 17 + 5];
      return 0;
    }
    if (op === 0x5413) {  // TIOCGWINSZ
      HEAPU16[argp >> 1] = 25;
      HEAPU16[(argp + 2) >> 1] = 80;
      HEAPU16[(argp + 4) >> 1] = 0;
      HEAPU16[(argp + 6) >> 1] = 0;
      return 0;
    }
    return 0;
  },
});
