# Writes the comma-delimited files R users hand the import every day, by R's own write.csv, into
# tests/data/io/csv/ (tests/io/csv/csv_check.py imports each and compares every value with the
# file's own). Run from the repository's top folder: Rscript scripts/oracles/r_csv_files.R
#   r_airquality.csv              write.csv(airquality): row names under an empty title, "NA"
#   r_airquality_no_rownames.csv  the same with row.names = FALSE
#   r_iris.csv                    write.csv(iris): a text column (the species, quoted)
#   r_iris_no_rownames.csv        the same with row.names = FALSE
#   r_mtcars.csv                  write.csv(mtcars): row names that are texts ("Mazda RX4")
out <- file.path("tests", "data", "io", "csv")
dir.create(out, recursive = TRUE, showWarnings = FALSE)
write.csv(airquality, file.path(out, "r_airquality.csv"))
write.csv(airquality, file.path(out, "r_airquality_no_rownames.csv"), row.names = FALSE)
write.csv(iris, file.path(out, "r_iris.csv"))
write.csv(iris, file.path(out, "r_iris_no_rownames.csv"), row.names = FALSE)
write.csv(mtcars, file.path(out, "r_mtcars.csv"))
