from_resource = 'ran'
