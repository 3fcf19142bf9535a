// The benchmark's rust-csv peer, started by the benchmark on the same files as the module.
//
//   read PATH DELIMITER           ByteRecord by ByteRecord; every field's length added up
//   write INPUT OUTPUT DELIMITER  the records of INPUT held in memory, then written to a new OUTPUT
//                                 with every field quoted and CR LF line ends
//
// Each prints one line: the seconds of the timed part, the sum and the record count. The sum is
// the one a host's field callback makes: length plus 1 for every field that the module delivers
// (non-empty ones when reading, every one when writing).
use std::env;
use std::fs::File;
use std::process::exit;
use std::time::Instant;

use csv::{ByteRecord, QuoteStyle, ReaderBuilder, Terminator, WriterBuilder};

fn delimiter(argument: &str) -> u8 {
    match argument {
        "comma" => b',',
        "tab" => b'\t',
        _ => fail(&format!("unknown delimiter {}", argument)),
    }
}

fn fail(message: &str) -> ! {
    eprintln!("tabrik-bench-rust-csv: {}", message);
    exit(1)
}

fn reader(path: &str, delimiter: u8) -> csv::Reader<File> {
    ReaderBuilder::new()
        .has_headers(false)
        .delimiter(delimiter)
        .from_path(path)
        .unwrap_or_else(|error| fail(&format!("cannot open {}: {}", path, error)))
}

fn read(path: &str, delimiter: u8) {
    let start = Instant::now();
    let mut input = reader(path, delimiter);
    let mut record = ByteRecord::new();
    let (mut sum, mut records) = (0u64, 0u64);
    while input
        .read_byte_record(&mut record)
        .unwrap_or_else(|error| fail(&format!("cannot read {}: {}", path, error)))
    {
        for field in record.iter() {
            if !field.is_empty() {
                sum += field.len() as u64 + 1;
            }
        }
        records += 1;
    }
    drop(input);
    println!("{:.9} {} {}", start.elapsed().as_secs_f64(), sum, records);
}

fn write(input: &str, output: &str, delimiter: u8) {
    let mut held = Vec::new();
    let mut source = reader(input, delimiter);
    for record in source.byte_records() {
        held.push(record.unwrap_or_else(|error| fail(&format!("cannot read {}: {}", input, error))));
    }
    let start = Instant::now();
    let mut writer = WriterBuilder::new()
        .delimiter(delimiter)
        .quote_style(QuoteStyle::Always)
        .terminator(Terminator::CRLF)
        .from_path(output)
        .unwrap_or_else(|error| fail(&format!("cannot create {}: {}", output, error)));
    let mut sum = 0u64;
    for record in &held {
        for field in record.iter() {
            sum += field.len() as u64 + 1;
        }
        writer
            .write_byte_record(record)
            .unwrap_or_else(|error| fail(&format!("cannot write {}: {}", output, error)));
    }
    writer.flush().unwrap_or_else(|error| fail(&format!("cannot write {}: {}", output, error)));
    drop(writer);
    println!("{:.9} {} {}", start.elapsed().as_secs_f64(), sum, held.len());
}

fn main() {
    let arguments: Vec<String> = env::args().collect();
    match arguments.iter().map(String::as_str).collect::<Vec<_>>()[1..] {
        ["read", path, separator] => read(path, delimiter(separator)),
        ["write", input, output, separator] => write(input, output, delimiter(separator)),
        _ => fail("usage: read PATH comma|tab | write INPUT OUTPUT comma|tab"),
    }
}
