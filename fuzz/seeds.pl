#!/usr/bin/perl
# Seeds of one harness from the end-to-end inputs, one file per field (or per whole
# input), named after the case and the field.
# Usage: seeds.pl E2E_DIR OUT_DIR PATTERN...
#   INPUT       every input whole
#   LINES       every input in pieces of 8 lines (for harnesses that read each line
#               on its own: small inputs are many more a second)
#   MOLECULE    the field of every molecule that a "molecules" line of BASE names
#   WORDS       the field (two tags) or the file (one name) that a command line
#               beginning with these words reads; * stands for any one word
#   DATA:PATH   the outside file PATH below tests/data, whole
#   LOG:TEXT    the expected log of every case whose log holds TEXT
#   DROP:WORD   no line that begins with WORD in any seed (a BASE field without its
#               molecules, so that the job after it reaches the molecule the harness has)
# Seeds kept beside this script in seeds/<harness>/ are added as they are.
#
# One process does it all: the build runs this for every harness in two trees, and a
# shell script starting a process per line and field cost minutes there.
use strict;
use warnings;
use File::Basename qw(basename dirname);
use File::Path qw(remove_tree make_path);

die "usage: seeds.pl E2E_DIR OUT_DIR PATTERN...\n" if @ARGV < 2;
my ($e2e, $out, @patterns) = @ARGV;

sub slurp {
    my ($path) = @_;
    open(my $h, '<:raw', $path) or die "seeds.pl: cannot read $path: $!\n";
    local $/;
    my $text = <$h>;
    close $h;
    return defined $text ? $text : '';
}

sub spew {
    my ($path, $text) = @_;
    open(my $h, '>:raw', $path) or die "seeds.pl: cannot write $path: $!\n";
    print $h $text;
    close $h or die "seeds.pl: cannot write $path: $!\n";
}

# The lines (with their line feeds) of a text; the last may lack its line feed.
sub lines_of { my ($text) = @_; return $text =~ /[^\n]*\n|[^\n]+\z/g; }

# The lines strictly between the first line that is the opening tag (trailing blanks
# aside) and the next line that begins with the closing tag.
sub field {
    my ($text, $open, $close) = @_;
    my ($on, $body) = (0, '');
    for my $line (lines_of($text)) {
        (my $bare = $line) =~ s/\n\z//;
        if ($on) {
            last if index($bare, $close) == 0;
            $body .= $line;
        } else {
            (my $t = $bare) =~ s/[ \t\r]+\z//;
            $on = 1 if $t eq $open;
        }
    }
    return $body;
}

remove_tree($out);
make_path($out);
my $extra = dirname($0) . '/seeds/' . basename($out);
if (-d $extra) {
    for my $file (glob("$extra/*")) {
        spew("$out/" . basename($file), slurp($file)) if -f $file;
    }
}

for my $pattern (@patterns) {
    next unless $pattern =~ /^DATA:(.*)/;
    spew("$out/" . basename($1), slurp("$e2e/../data/$1"));
}

# Whole inputs that take many seconds even alone in the fuzzing build (nested
# refinements: 32 s and 7 s there): as seeds they would end the interpreter
# harness's run by the limit on one input's time before it fuzzed anything.
my %heavy = map { $_ => 1 } qw(optalpha_so2_regprm rdf_cs2_deviations);

for my $input (sort glob("$e2e/*/input.inp")) {
    my $dir = dirname($input);
    my $case = basename($dir);
    my $text = slurp($input);
    my @lines = lines_of($text);
    for my $pattern (@patterns) {
        if ($pattern eq 'INPUT') {
            spew("$out/$case", $text) unless $heavy{$case};
        } elsif ($pattern eq 'LINES') {
            for (my $i = 0; 8 * $i < @lines; $i++) {
                my $last = 8 * $i + 7 < $#lines ? 8 * $i + 7 : $#lines;
                spew(sprintf("%s/%s-%03d", $out, $case, $i), join('', @lines[8 * $i .. $last]));
            }
        } elsif ($pattern =~ /^(DATA|DROP):/) {
            next;
        } elsif ($pattern =~ /^LOG:(.*)/s) {
            my $want = $1;
            my $log = "$dir/expected.log";
            next unless -f $log;
            my $logtext = slurp($log);
            spew("$out/$case.log", $logtext) if index($logtext, $want) >= 0;
        } elsif ($pattern eq 'MOLECULE') {
            for my $line (@lines) {
                my @words = split ' ', $line;
                next unless @words && $words[0] eq 'molecules';
                for my $name (map { split ' ', $_ } map { (my $w = $_) =~ tr/,/ /; $w } @words[1 .. $#words]) {
                    spew("$out/$case-$name", field($text, "<$name>", "</$name>"));
                }
            }
        } else {
            # Command lines matching the pattern, then the words after it.
            my @want = split ' ', $pattern;
            my $n = 0;
            for my $line (@lines) {
                my @words = split ' ', $line;
                next unless @words > @want;
                next if grep { $want[$_] ne '*' && $want[$_] ne $words[$_] } 0 .. $#want;
                my $first = $words[@want];
                my $second = @words > @want + 1 ? $words[@want + 1] : '';
                $n++;
                if ($first =~ /^</ && $second =~ /^<\//) {
                    spew("$out/$case-$n", field($text, $first, $second));
                } elsif (-f "$dir/$first") {
                    spew("$out/$case-$n", slurp("$dir/$first"));
                }
            }
        }
    }
}

my @drop = map { /^DROP:(.*)/ ? ($1) : () } @patterns;
opendir(my $dh, $out) or die "seeds.pl: cannot read $out: $!\n";
my @seeds = grep { -f "$out/$_" } readdir($dh);
closedir($dh);
for my $seed (@seeds) {
    my $path = "$out/$seed";
    if (@drop) {
        my $text = slurp($path);
        my $kept = join('', grep {
            my $line = $_;
            !grep { $line =~ /^[ \t\r\f\v]*\Q$_\E(?:[ \t\r\f\v\n]|\z)/ } @drop
        } lines_of($text));
        spew($path, $kept) if $kept ne $text;
    }
    # Empty seeds teach nothing.
    unlink($path) if -z $path;
}
