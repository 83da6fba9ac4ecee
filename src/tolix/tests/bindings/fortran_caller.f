C     A Fortran 77 client of the TOLIX library: it creates a data file
C     with a grid scheme through the Fortran entry points, reopens it,
C     reads its catalogue and checks every status, a field that is too
C     short for its text, and refused input.  Prints "FAIL:" and stops
C     with status 1 at the first check that does not hold.
      program fcall
      implicit none
      integer initializetolix, mcreatedatafile, mcreategrid2
      integer mcreategrid, mgetnumschemes, mgetschemename
      integer mgetschemetype, mgetgridname, mclosedatafile
      integer mopendatafile, mgetnumdatasets, mgetdatasettitle
      integer mgetdatasettype, mopenscheme, mgetpath, mgetnumpaths
      integer mgetmaxpathsize, msetmaxpathsize, mchangedftitle
      integer mgetdftitle, mgetdfcreatedate, mgetmodrun
      integer mstringcomp, mgetnctimeu, mconvertutime, mconverttimeu
      integer mcreatedataset, mclosedataset, mgetnumgrids
      integer mislongfilename, msetdsdescript, mgetdsdescript
      integer mcreatedatasetcust, mgetdscreatedate, mchangeschemename
      integer mremovescheme, msync, mgetnctime
      integer id, id2, isch, istat, iret, n, i
      integer iyr, imo, idy, ihr, imi, izh, izm
      integer*2 irun1, irun2, irun3
      real size
      double precision date, secs, back
      character*256 name, path, descr
      character*16 kind
      character*8 eight
      character*4 four
      character*81 msg
      character*101 ctime
      character*100 cdate
      character*300 toolong

      iret = initializetolix(istat)
      call check(iret .eq. 1 .and. istat .eq. 1, 'initializetolix')

C     ---- create a data file and a grid scheme in it
      id = -99
      iret = mcreatedatafile('fmodel   ', 'Fortran Lab', 1, id)
      call check(iret .eq. 1, 'mcreatedatafile result')
      call check(id .ge. 0, 'mcreatedatafile identifier')

      isch = -99
      iret = mcreategrid2(id, 'Winds   ', '    ', 'Atmosphere',
     &                    4, 3, 2, 'Test source', 'Test model',
     &                    isch, istat)
      call check(iret .eq. 1 .and. istat .eq. 1, 'mcreategrid2')
      call check(isch .ge. 0, 'mcreategrid2 identifier')
C     the fifth argument is accepted and not read
      iret = mcreategrid(id, 'Rain', ' ', 'Atmosphere', 12345,
     &                   4, 3, 1, 'src', 'mdl', isch, istat)
      call check(iret .eq. 1 .and. istat .eq. 1, 'mcreategrid')

      iret = mgetnumschemes(id, istat)
      call check(iret .eq. 2 .and. istat .eq. 2, 'mgetnumschemes')
      iret = mgetnumgrids(id, istat)
      call check(istat .eq. 2, 'mgetnumgrids')

C     indexes count from 1; a name comes blank-filled with a NUL at 256
      name = '*'
      iret = mgetschemename(id, 1, name, istat)
      call check(iret .eq. 1 .and. istat .eq. 1, 'mgetschemename')
      call check(name(1:255) .eq. 'Winds', 'mgetschemename text')
      call check(name(256:256) .eq. char(0), 'mgetschemename NUL')
      iret = mgetgridname(id, 2, name, istat)
      call check(name(1:5) .eq. 'Rain ', 'mgetgridname')
      kind = '*'
      iret = mgetschemetype(id, 1, kind, istat)
      call check(istat .eq. 1, 'mgetschemetype status')
      call check(kind(1:15) .eq. 'Gridded', 'mgetschemetype text')
      call check(kind(16:16) .eq. char(0), 'mgetschemetype NUL')

C     a field narrower than its form: filled to its length, no further
      eight = '********'
      iret = mgetschemename(id, 1, eight, istat)
      call check(istat .eq. 1 .and. eight .eq. 'Winds', 'eight wide')
      four = '****'
      iret = mgetschemename(id, 1, four, istat)
      call check(iret .eq. -1 .and. istat .eq. -1, 'four wide status')
      call check(four .eq. 'Wind', 'four wide text')
      call errtxt(msg, n)
      call check(msg(1:n) .eq.
     &  'Argument 3 is too short for a text of 5 characters.',
     &  'four wide message')
      call mgeterror(four)
      call check(four .eq. 'Argu', 'mgeterror into four')

C     index 0 counts from 1: it names no scheme
      name = 'untouched'
      iret = mgetschemename(id, 0, name, istat)
      call check(iret .eq. -1 .and. istat .eq. -1, 'index 0')
      call check(name .eq. 'untouched', 'index 0 field')

      iret = mgetnumpaths(id, n)
      call check(iret .eq. 1 .and. n .eq. 1, 'mgetnumpaths')
      iret = mgetpath(id, 1, path, istat)
      call check(istat .eq. 1 .and. path(1:2) .eq. '.\', 'mgetpath')
      iret = msetmaxpathsize(id, 1, 2048.0, istat)
      call check(istat .eq. 1, 'msetmaxpathsize')
      iret = mgetmaxpathsize(id, 1, size, istat)
      call check(istat .eq. 1 .and. size .eq. 2048.0,
     &           'mgetmaxpathsize')
      iret = mgetmaxpathsize(id, 9, size, istat)
      call check(istat .eq. -1 .and. size .eq. -1.0, 'path 9')

      iret = mchangedftitle(id, 'Spring run     ', istat)
      call check(istat .eq. 1, 'mchangedftitle')
      iret = msetdsdescript(id, 'Winds and rain', 0, istat)
      call check(istat .eq. 1, 'msetdsdescript')
      iret = mislongfilename(id, istat)
      call check(istat .eq. 1, 'mislongfilename')
      irun1 = 9
      iret = mgetmodrun(id, istat, irun1, irun2, irun3)
      call check(istat .eq. 0 .and. irun1 .eq. 9, 'mgetmodrun')

      iret = mchangeschemename(id, 'Rain', 'Showers   ', istat)
      call check(istat .eq. 1, 'mchangeschemename')
      iret = mgetschemename(id, 2, name, istat)
      call check(name(1:8) .eq. 'Showers ', 'renamed scheme')
      iret = msync(id, istat)
      call check(istat .eq. 1, 'msync')
      iret = mclosedatafile(id, istat)
      call check(istat .eq. 1, 'mclosedatafile')

C     ---- reopen it and read its catalogue
      id2 = -99
      iret = mopendatafile('fmodel', 0, id2, istat)
      call check(istat .eq. 1 .and. id2 .ge. 0, 'mopendatafile')
      iret = mgetnumdatasets(id2, istat)
      call check(istat .eq. 2, 'mgetnumdatasets')
      iret = mgetdatasettitle(id2, 2, name, istat)
      call check(istat .eq. 1 .and. name(1:8) .eq. 'Showers ',
     &           'mgetdatasettitle')
      iret = mgetdatasettype(id2, 2, kind, istat)
      call check(kind(1:7) .eq. 'Gridded', 'mgetdatasettype')
      iret = mgetdftitle(id2, name, istat)
      call check(istat .eq. 1 .and. name(1:11) .eq. 'Spring run ',
     &           'mgetdftitle')
      iret = mgetdsdescript(id2, descr, istat)
      call check(descr(1:15) .eq. 'Winds and rain ', 'mgetdsdescript')
      date = -5d0
      iret = mgetdfcreatedate(id2, date, istat)
      call check(istat .eq. 1 .and. date .gt. 1d9, 'mgetdfcreatedate')

C     ---- bad input: unknown, closed and over-long
      iret = mgetnumschemes(99, istat)
      call check(iret .eq. -1 .and. istat .eq. -1, 'unknown id')
      call errtxt(msg, n)
      call check(msg(1:n) .eq. 'DataSet ID 99 is invalid.',
     &           'unknown id message')
      iret = mgetdfcreatedate(99, date, istat)
      call check(istat .eq. -1, 'mgetdfcreatedate unknown id')
      isch = -99
      iret = mopenscheme(id2, 'NoSuchScheme', isch, istat)
      call check(istat .eq. -1 .and. isch .eq. -1, 'mopenscheme')
      call errtxt(msg, n)
      call check(index(msg(1:n), 'NoSuchScheme is not a SchemeName')
     &           .gt. 0, 'mopenscheme message')
      iret = mremovescheme(id2, 'Showers', istat)
      call check(istat .eq. -1, 'mremovescheme read only')
      iret = mclosedatafile(id2, istat)
      call check(istat .eq. 1, 'mclosedatafile again')
      iret = mclosedatafile(id2, istat)
      call check(istat .eq. -1, 'mclosedatafile closed id')
      iret = mgetnumschemes(id2, istat)
      call check(istat .eq. -1, 'closed id')
      call errtxt(msg, n)
      call check(index(msg(1:n), ' is invalid.') .gt. 0,
     &           'closed id message')

      do 10 i = 1, 300
         toolong(i:i) = 'x'
   10 continue
      id = -99
      iret = mcreatedataset(toolong, 'Lab', 1, id, istat)
      call check(istat .eq. -1 .and. id .eq. -1, 'over-long name')
      call errtxt(msg, n)
      call check(msg(1:n) .eq.
     &  'Text argument 1 is longer than 255 characters.',
     &  'over-long message')
C     the same variable holding a short name with trailing blanks fits
      toolong = 'fshort'
      iret = mcreatedataset(toolong, 'Lab', 1, id, istat)
      call check(istat .eq. 1 .and. id .ge. 0, 'blank-padded name')
      iret = mclosedataset(id, istat)
      cdate = 'days since 2001-02-03 00:00:0.0 00:00'
      iret = mcreatedatasetcust('fcust', cdate, 'Lab', 4, 3, 20, 5,
     &                          90, 40, 1, id, istat)
      call check(istat .eq. 1, 'mcreatedatasetcust')
      cdate = '*'
      iret = mgetdscreatedate(id, cdate, istat)
      call check(istat .eq. 1 .and. cdate(1:99) .eq.
     &  'days since 2001-02-03 00:00:0.0 00:00', 'mgetdscreatedate')
      call check(cdate(100:100) .eq. char(0), 'mgetdscreatedate NUL')
      iret = mremovescheme(id, 'Nothing', istat)
      call check(istat .eq. -1, 'mremovescheme unknown')
      iret = mclosedataset(id, istat)
C     fnotes.txt, a plain text file, is written by the test beforehand
      iret = mopendatafile('fnotes.txt', 0, id, istat)
      call check(istat .eq. -1 .and. id .eq. -1, 'not a data file')

C     ---- time texts, conversions and comparison
      iret = mstringcomp('abc   ', 'abc', istat)
      call check(istat .eq. 1, 'mstringcomp equal')
      iret = mstringcomp('abc', 'ABC', istat)
      call check(istat .eq. -1, 'mstringcomp case')
      iret = mgetnctimeu(86400d0, ctime, istat)
      call check(istat .eq. 1 .and. ctime(1:100) .eq.
     &  'seconds since 1970-01-02 00:00:0.000000 00:00',
     &  'mgetnctimeu')
      iret = mgetnctime(2001, 2, 3, 4, 5, 6.5d0, 1, 30, 'hours   ',
     &                  ctime, istat)
      call check(istat .eq. 1 .and. ctime .eq.
     &  'hours since 2001-02-03 04:05:6.500000 01:30', 'mgetnctime')
      iret = mconvertutime(86400.5d0, iyr, imo, idy, ihr, imi, secs,
     &                     izh, izm, istat)
      call check(istat .eq. 1 .and. iyr .eq. 1970 .and. idy .eq. 2,
     &           'mconvertutime')
      iret = mconverttimeu(iyr, imo, idy, ihr, imi, secs, izh, izm,
     &                     back, istat)
      call check(istat .eq. 1 .and. back .eq. 86400.5d0,
     &           'mconverttimeu')
      iret = mconvertutime(9.969209968386869d36, iyr, imo, idy, ihr,
     &                     imi, secs, izh, izm, istat)
      call check(istat .eq. -1 .and. iyr .eq. 1970, 'fill time')

      print *, 'fortran caller: all checks passed'
      end

C     The latest error text, up to its NUL, and its length.
      subroutine errtxt(msg, n)
      character*(*) msg
      integer n
      msg = ' '
      call mgeterror(msg)
      n = index(msg, char(0)) - 1
      if (n .lt. 0) n = len(msg)
      end

      subroutine check(ok, what)
      logical ok
      character*(*) what
      character*81 msg
      integer n
      if (.not. ok) then
         call errtxt(msg, n)
         print *, 'FAIL: ', what, ' - error text: ',
     &                            msg(1:n)
         stop 1
      endif
      end
