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

      call gridrun
      call cutrun
      print *, 'fortran caller: all checks passed'
      end

C     The grid's data file cut inside its last frame, as a full disk or
C     a broken copy leaves it: that frame is refused with the file's
C     name, the frames before it are read.
      subroutine cutrun
      implicit none
      integer mopendatafile, mopenscheme, msetreadframe, mgetscalar
      integer mclosedatafile
      integer id, ig, istat, iret, n, icut
      real back(4,3,2)
      character*81 msg
      character*40 cmd
C     the command ends with a NUL, as the C library reads it
      cmd = 'truncate -c -s -1 fgrid.1.1' // char(0)
      call execute_command_line(cmd, exitstat=icut)
      call check(icut .eq. 0, 'cut: truncate')
      iret = mopendatafile('fgrid', 0, id, istat)
      call check(istat .eq. 1, 'cut: mopendatafile')
      iret = mopenscheme(id, 'Winds', ig, istat)
      call check(istat .eq. 1, 'cut: mopenscheme')
      iret = msetreadframe(ig, 2, istat)
      call check(istat .eq. 1, 'cut: msetreadframe of a whole frame')
      iret = mgetscalar(ig, 'T', 1, 4, 1, 3, 1, 2, back, istat)
      call check(istat .eq. 1, 'cut: mgetscalar of a whole frame')
      iret = msetreadframe(ig, 3, istat)
      call check(iret .eq. -1 .and. istat .eq. -1,
     &           'cut: msetreadframe of the cut frame')
      call errtxt(msg, n)
      call check(index(msg(1:n), 'fgrid.1.1 is cut short: frame 2 '
     &           // 'lies past its end') .gt. 0,
     &           'cut: msetreadframe message')
      iret = mgetscalar(ig, 'T', 1, 4, 1, 3, 1, 2, back, istat)
      call check(istat .eq. -1, 'cut: mgetscalar of the cut frame')
      call errtxt(msg, n)
      call check(index(msg(1:n), 'fgrid.1.1 is cut short') .gt. 0,
     &           'cut: mgetscalar message')
      iret = mclosedatafile(id, istat)
      call check(istat .eq. 1, 'cut: mclosedatafile')
      end

C     A grid with a scalar and a vector written over three stamped frames
C     through the Fortran entry points, with every index counted from 1,
C     then read back from a second opening.
      subroutine gridrun
      implicit none
      integer mcreatedatafile, mcreategrid2, msettimebase
      integer mconfigurelocations, mdefinescalar, mdefinevector
      integer menddefinemode, mstartframew, msettimestamp
      integer mwritescalararray, mendcurrentframew, mclosescheme
      integer mclosedatafile, mopendatafile, mopenscheme
      integer mgetnumframes, msetreadframe, mgettimestamp, mgetscalar
      integer mgetname, mvectorinqi, mscalarinq, mgetframeid
      integer mgetscalarlistid, mgetvarid, mwritescalarpoint
      integer mgettimechart, mgetnumpoints, mgetscalari
      integer id, ig, istat, iret, i, j, k, ifr, ic, nbad, nfr
      integer iglob, itime, iframe, nx, ny, nz
      real vals(4,3,2), back(4,3,2), one(1), again
      double precision time, chart(5)
      character*1 comp(4)
      character*256 vname, xname, yname, zname, lname, cmnt
      character*30 units
      character*8 eight
      character*4 four
      character*2 two
      character*81 msg
      integer n
      data comp /'T', 'U', 'V', 'W'/

      id = -9
      iret = mcreatedatafile('fgrid', 'Fortran Lab', 1, id)
      call check(iret .eq. 1 .and. id .ge. 0, 'grid: mcreatedatafile')
      iret = mcreategrid2(id, 'Winds', ' ', 'Atmosphere', 4, 3, 2,
     &                    'src', 'mdl', ig, istat)
      call check(istat .eq. 1, 'grid: mcreategrid2')
      iret = msettimebase(ig, 'seconds', 2001, 2, 3, 0, 0, 0d0, 0, 0,
     &                    istat)
      call check(istat .eq. 1, 'grid: msettimebase')
      iret = mconfigurelocations(ig, 0, 1, 'meters', istat)
      call check(istat .eq. 1, 'grid: mconfigurelocations')
      iret = mdefinescalar(ig, 'T', 'Temperature', 'K', 'air', 1,
     &                     istat)
      call check(istat .ge. 0, 'grid: mdefinescalar T')
      do 10 ic = 2, 4
         iret = mdefinescalar(ig, comp(ic), comp(ic), 'm/s', 'wind',
     &                        1, istat)
         call check(istat .ge. 0, 'grid: mdefinescalar component')
   10 continue
      iret = mdefinevector(ig, 'Wind', 'Wind vector', 'U', 'V', 'W',
     &                     istat)
      call check(istat .ge. 0, 'grid: mdefinevector')
      iret = menddefinemode(ig, istat)
      call check(istat .eq. 1, 'grid: menddefinemode')

      do 40 ifr = 1, 3
         iret = mstartframew(ig, istat)
         call check(istat .eq. 1, 'grid: mstartframew')
         iret = msettimestamp(ig, 1000d0 + 60d0 * (ifr - 1), istat)
         call check(istat .eq. 1, 'grid: msettimestamp')
         do 30 ic = 1, 4
            call fill(vals, ifr, ic)
C           the whole grid is 1..4, 1..3, 1..2
            iret = mwritescalararray(ig, comp(ic), 1, 4, 1, 3, 1, 2,
     &                               vals, istat)
            call check(istat .eq. 1, 'grid: mwritescalararray')
   30    continue
C        one point written again by its 1-based indexes
         again = float(100 * (ifr - 1) + 9)
         iret = mwritescalarpoint(ig, 'T', 2, 3, 1, again, istat)
         call check(istat .eq. 1, 'grid: mwritescalarpoint')
         iret = mendcurrentframew(ig, istat)
         call check(istat .eq. 1, 'grid: mendcurrentframew')
   40 continue
      iret = mclosescheme(ig, istat)
      call check(istat .eq. 1, 'grid: mclosescheme')
      iret = mclosedatafile(id, istat)
      call check(istat .eq. 1, 'grid: mclosedatafile')

C     ---- read it back
      iret = mopendatafile('fgrid', 0, id, istat)
      call check(istat .eq. 1, 'grid: mopendatafile')
      iret = mopenscheme(id, 'Winds', ig, istat)
      call check(istat .eq. 1, 'grid: mopenscheme')
      iret = mgetnumframes(ig, nfr, istat)
      call check(istat .eq. 3 .and. nfr .eq. 3, 'grid: mgetnumframes')
      do 50 i = 1, 5
         chart(i) = -1d0
   50 continue
      iret = mgettimechart(ig, chart, istat)
      call check(istat .eq. 1 .and. chart(3) .eq. 1120d0 .and.
     &           chart(4) .eq. -1d0, 'grid: mgettimechart')
      nbad = 0
      do 80 ifr = 1, 3
         iret = msetreadframe(ig, ifr, istat)
         call check(istat .eq. 1, 'grid: msetreadframe')
         iret = mgettimestamp(ig, time, istat)
         call check(istat .eq. 1 .and. time .eq. 1000d0 + 60d0 *
     &              (ifr - 1), 'grid: mgettimestamp')
         iret = mgetnumpoints(ig, nx, ny, nz, istat)
         call check(istat .eq. 1 .and. nx .eq. 4 .and. ny .eq. 3 .and.
     &              nz .eq. 2, 'grid: mgetnumpoints')
         do 70 ic = 1, 4
            call fill(vals, ifr, ic)
            if (ic .eq. 1) vals(2,3,1) = float(100 * (ifr - 1) + 9)
            iret = mgetscalar(ig, comp(ic), 1, 4, 1, 3, 1, 2, back,
     &                        istat)
            call check(istat .eq. 1, 'grid: mgetscalar')
            do 62 k = 1, 2
               do 61 j = 1, 3
                  do 60 i = 1, 4
                     if (back(i,j,k) .ne. vals(i,j,k)) nbad = nbad + 1
   60             continue
   61          continue
   62       continue
   70    continue
C        one point by its 1-based indexes: x 3, y 2, z 2
         iret = mgetscalar(ig, 'U', 3, 3, 2, 2, 2, 2, one, istat)
         call fill(vals, ifr, 2)
         call check(istat .eq. 1 .and. one(1) .eq. vals(3,2,2),
     &              'grid: mgetscalar of one point')
C        and by the scalar's position in the list, counted from 1
         iret = mgetscalari(ig, 2, 3, 3, 2, 2, 2, 2, one, istat)
         call check(istat .eq. 1 .and. one(1) .eq. vals(3,2,2),
     &              'grid: mgetscalari')
   80 continue
      call check(nbad .eq. 0, 'grid: every value read back')

C     inquiries, with 1-based outputs where the entry points keep them
      iret = mgetframeid(ig, 1060d0, iframe, istat)
      call check(istat .eq. 1 .and. iframe .eq. 2, 'grid: mgetframeid')
      iret = mgetscalarlistid(ig, 'T', istat)
      call check(istat .eq. 1 .and. iret .eq. 1,
     &           'grid: mgetscalarlistid')
      iret = mgetscalarlistid(ig, 'Nothing', istat)
      call check(istat .eq. 0 .and. iret .eq. 0,
     &           'grid: mgetscalarlistid of no scalar')
      iret = mgetvarid(ig, 'Wind', istat)
      call check(istat .ge. 0, 'grid: mgetvarid')
      iret = mvectorinqi(ig, 1, vname, xname, yname, zname, istat)
      call check(istat .ge. 0 .and. vname .eq. 'Wind' .and.
     &           zname .eq. 'W', 'grid: mvectorinqi')
      iret = mscalarinq(ig, 'T', units, cmnt, lname, iglob, itime,
     &                  istat)
      call check(istat .ge. 0 .and. units .eq. 'K' .and.
     &           cmnt .eq. 'air' .and. lname .eq. 'Temperature' .and.
     &           itime .eq. 1, 'grid: mscalarinq')
      eight = '********'
      iret = mgetname(ig, eight)
      call check(iret .eq. 1 .and. eight(1:5) .eq. 'Winds' .and.
     &           eight(6:6) .eq. char(0), 'grid: mgetname')
C     output strings shorter than their text: filled to their length
C     only, and the call reports it
      four = '****'
      iret = mgetname(ig, four)
      call check(iret .eq. -1 .and. four .eq. 'Wind',
     &           'grid: mgetname into four')
      call errtxt(msg, n)
      call check(msg(1:n) .eq.
     &  'Argument 2 is too short for a text of 5 characters.',
     &  'grid: mgetname message')
      two = '**'
      iret = mscalarinq(ig, 'T', two, cmnt, lname, iglob, itime,
     &                  istat)
      call check(istat .ge. 0, 'grid: units of two')
      call check(two .eq. 'K ', 'grid: units into two')
C     a text exactly as long as the string fits it
      iret = mvectorinqi(ig, 1, four, xname, yname, zname, istat)
      call check(istat .ge. 0 .and. four .eq. 'Wind',
     &           'grid: vector name into four')
      iret = mvectorinqi(ig, 1, two, xname, yname, zname, istat)
      call check(istat .eq. -1 .and. two .eq. 'Wi',
     &           'grid: vector name into two')
C     bad input: unknown and closed scheme identifiers
      iret = mgetscalar(ig + 50, 'T', 1, 4, 1, 3, 1, 2, back, istat)
      call check(istat .eq. -1, 'grid: unknown scheme id')
      call errtxt(msg, n)
      call check(index(msg(1:n), ' is invalid.') .gt. 0,
     &           'grid: unknown scheme id message')
      iret = mclosescheme(ig, istat)
      call check(istat .eq. 1, 'grid: mclosescheme again')
      iret = mgetnumframes(ig, nfr, istat)
      call check(istat .eq. -1 .and. nfr .eq. -1,
     &           'grid: closed scheme id')
      iret = mclosedatafile(id, istat)
      call check(istat .eq. 1, 'grid: mclosedatafile again')
      end

C     The values of component ic (1: the scalar) in frame ifr.
      subroutine fill(vals, ifr, ic)
      real vals(4,3,2)
      integer ifr, ic, i, j, k
      do 12 k = 1, 2
         do 11 j = 1, 3
            do 10 i = 1, 4
               vals(i,j,k) = 100.0 * (ifr - 1) + (i - 1) + 4 * (j - 1)
     &                       + 12 * (k - 1) + 0.5 + 1000.0 * (ic - 1)
   10       continue
   11    continue
   12 continue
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
