namespace duotext {}
